// The worker-thread launchers, slicing, the run counters and range sharing. Workers
// write into per-record or per-index slots only, so results do not depend on thread
// timing; ThreadSanitizer checks the rest.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "general/threads.h"

namespace {

// Large enough to record launches that wrongly exceed MAX_THREADS.
const int kProbeSlots = 4096;

// What the workers of one launch saw, one slot per worker number.
struct Probe {
  pthread_t caller;
  int calls[kProbeSlots];
  uint64_t imin[kProbeSlots], imax[kProbeSlots];
  int32_t nthreads[kProbeSlots], slot[kProbeSlots];
  int on_caller[kProbeSlots];
  // Seen by worker 0: every record's run counter and the idle-slot search.
  std::vector<int16_t> running_seen;
  int finished_id_seen;
};

Probe *ProbeOf(threadargs_t *a) {
  Probe *p;
  memcpy(&p, a->payload, sizeof(p));
  return p;
}

void SetProbe(threadargs_t *tmpl, Probe *p) {
  p->caller = pthread_self();
  memcpy(tmpl->payload, &p, sizeof(p));
}

void *RecordingWorker(void *arg) {
  threadargs_t *a = static_cast<threadargs_t *>(arg);
  Probe *p = ProbeOf(a);
  int k = a->tid;
  p->calls[k]++;
  p->imin[k] = a->imin;
  p->imax[k] = a->imax;
  p->nthreads[k] = a->nthreads;
  p->slot[k] = a->slot;
  p->on_caller[k] = pthread_equal(pthread_self(), p->caller) ? 1 : 0;
  if (k == 0) {
    // Records are written before any thread starts and these workers never change
    // a counter, so the snapshot is stable.
    p->finished_id_seen = GetFinishedThreadId(a->args);
    for (int r = 0; r < a->nthreads; r++) p->running_seen.push_back(a->args[r].running);
  }
  return nullptr;
}

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

Ranges RangesOf(const Probe &p) {
  Ranges r;
  for (int k = 0; k < kProbeSlots; k++) {
    EXPECT_LE(p.calls[k], 1) << "worker " << k;
    if (p.calls[k] > 0) r.emplace_back(p.imin[k], p.imax[k]);
  }
  return r;
}

TEST(Multithreading, SlicesTheRange) {
  struct Case {
    uint64_t n;
    int threads;
    Ranges ranges;
    int records;  // T, the number of records made
  };
  const Case cases[] = {
      {10, 4, {{0, 2}, {3, 5}, {6, 8}, {9, 9}}, 4},
      {9, 6, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 8}}, 6},  // record 5 stays unlaunched
      {3, 8, {{0, 0}, {1, 1}, {2, 2}}, 3},
      {8, 2, {{0, 3}, {4, 7}}, 2},
      {7, 1, {{0, 6}}, 1},
      {5, 0, {{0, 4}}, 1},
      {5, -3, {{0, 4}}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "N=" << c.n << " threads=" << c.threads);
    Probe *p = new Probe();
    threadargs_t tmpl = {};
    SetProbe(&tmpl, p);
    EXPECT_EQ(Multithreading(RecordingWorker, &tmpl, c.n, c.threads), 1);
    EXPECT_EQ(RangesOf(*p), c.ranges);
    for (size_t k = 0; k < c.ranges.size(); k++) {
      EXPECT_EQ(p->slot[k], static_cast<int32_t>(k));
      EXPECT_EQ(p->nthreads[k], c.records);
      // One thread runs on the caller; several never do.
      EXPECT_EQ(p->on_caller[k], c.records == 1 ? 1 : 0);
    }
    std::vector<int16_t> running(c.records, -1);
    for (size_t k = 0; k < c.ranges.size(); k++) running[k] = 1;
    EXPECT_EQ(p->running_seen, running);
    EXPECT_EQ(p->finished_id_seen, -1);  // every slot running or never launched
    EXPECT_EQ(tmpl.lock, nullptr);       // the launcher's locks are gone again
    EXPECT_EQ(tmpl.statuslock, nullptr);
    delete p;
  }
}

TEST(Multithreading, EmptyRangeStartsNothing) {
  Probe *p = new Probe();
  threadargs_t tmpl = {};
  SetProbe(&tmpl, p);
  EXPECT_EQ(Multithreading(RecordingWorker, &tmpl, 0, 4), 0);
  EXPECT_EQ(MultithreadingNoSlice(RecordingWorker, &tmpl, 0, 4), 0);
  EXPECT_EQ(MultithreadingNoSliceReuse(RecordingWorker, &tmpl, 0, 4, nullptr), 0);
  EXPECT_TRUE(RangesOf(*p).empty());
  EXPECT_EQ(tmpl.lock, nullptr);
  delete p;
}

TEST(Multithreading, ThreadCountIsCappedAt1024) {
  Probe *p = new Probe();
  threadargs_t tmpl = {};
  SetProbe(&tmpl, p);
  // 1024 records, slices of ceil(1100 / 1024) = 2: 550 threads (uncapped, 1100
  // records of one index each).
  EXPECT_EQ(Multithreading(RecordingWorker, &tmpl, 1100, 5000), 1);
  Ranges r = RangesOf(*p);
  ASSERT_EQ(r.size(), 550u);
  for (size_t k = 0; k < r.size(); k++) EXPECT_EQ(r[k], std::make_pair(2 * k, 2 * k + 1));
  EXPECT_EQ(p->nthreads[0], MAX_THREADS);
  delete p;

  p = new Probe();
  SetProbe(&tmpl, p);
  EXPECT_EQ(MultithreadingNoSlice(RecordingWorker, &tmpl, 1100, 1100), 1);
  EXPECT_EQ(RangesOf(*p).size(), static_cast<size_t>(MAX_THREADS));
  delete p;
}

TEST(MultithreadingNoSlice, EveryThreadGetsTheWholeRange) {
  Probe *p = new Probe();
  threadargs_t tmpl = {};
  SetProbe(&tmpl, p);
  EXPECT_EQ(MultithreadingNoSlice(RecordingWorker, &tmpl, 5, 3), 1);
  EXPECT_EQ(RangesOf(*p), (Ranges{{0, 4}, {0, 4}, {0, 4}}));
  for (int k = 0; k < 3; k++) EXPECT_EQ(p->on_caller[k], 0);
  delete p;

  p = new Probe();
  SetProbe(&tmpl, p);
  EXPECT_EQ(MultithreadingNoSlice(RecordingWorker, &tmpl, 2, 8), 1);  // T lowered to N
  EXPECT_EQ(RangesOf(*p), (Ranges{{0, 1}, {0, 1}}));
  delete p;
}

TEST(MultithreadingNoSliceReuse, KeepsTheCallersRecords) {
  threadargs_t tmpl = {};
  threadargs_t *array = static_cast<threadargs_t *>(calloc(4, sizeof(threadargs_t)));
  InitArrayOfThreadArgs(array, &tmpl, 4);
  pthread_rwlock_t *lock = tmpl.lock;
  for (int round = 0; round < 2; round++) {
    Probe *p = new Probe();
    SetProbe(&tmpl, p);
    EXPECT_EQ(MultithreadingNoSliceReuse(RecordingWorker, &tmpl, 6, 3, array), 1);
    EXPECT_EQ(RangesOf(*p), (Ranges{{0, 5}, {0, 5}, {0, 5}}));
    delete p;
  }
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(array[k].imax, 5u);
    EXPECT_EQ(array[k].slot, k);
    EXPECT_EQ(array[k].running, 1);
    EXPECT_EQ(array[k].lock, lock);
    EXPECT_EQ(array[k].args, array);
  }
  EXPECT_EQ(array[3].running, -1);
  EXPECT_EQ(tmpl.lock, lock);

  // More threads than the array has records: never past the array.
  Probe *p = new Probe();
  SetProbe(&tmpl, p);
  EXPECT_EQ(MultithreadingNoSliceReuse(RecordingWorker, &tmpl, 100, 16, array), 1);
  EXPECT_EQ(RangesOf(*p).size(), 4u);
  delete p;

  FreeArrayOfThreadArgsIfNeeded(&tmpl, array);
  EXPECT_EQ(tmpl.lock, nullptr);
  EXPECT_EQ(tmpl.statuslock, nullptr);
}

TEST(MultithreadingNoSliceReuse, WithoutArrayReleasesWhatItMade) {
  Probe *p = new Probe();
  threadargs_t tmpl = {};
  SetProbe(&tmpl, p);
  EXPECT_EQ(MultithreadingNoSliceReuse(RecordingWorker, &tmpl, 4, 2, nullptr), 1);
  EXPECT_EQ(RangesOf(*p), (Ranges{{0, 3}, {0, 3}}));
  EXPECT_EQ(tmpl.lock, nullptr);
  delete p;
}

TEST(RunCounters, ClaimFinishAndRun) {
  threadargs_t tmpl = {};
  threadargs_t array[4];
  InitArrayOfThreadArgs(array, &tmpl, 4);
  for (const threadargs_t &r : array) {
    EXPECT_EQ(r.running, -1);
    EXPECT_EQ(r.slot, -1);
    EXPECT_EQ(r.nthreads, 4);
    EXPECT_EQ(r.lock, tmpl.lock);
    EXPECT_EQ(r.statuslock, tmpl.statuslock);
    EXPECT_EQ(r.args, array);
  }
  EXPECT_EQ(GetFinishedThreadId(array), -1);  // never launched slots are not taken
  SetThreadIdAsRunning(array, 3);             // -1 -> 0: idle
  SetThreadIdAsRunning(array, 1);
  EXPECT_EQ(GetFinishedThreadId(array), 1);   // the first idle slot
  EXPECT_EQ(array[1].running, 1);
  EXPECT_EQ(GetFinishedThreadId(array), 3);
  EXPECT_EQ(GetFinishedThreadId(array), -1);
  SetThreadIdAsRunning(array, 3);
  EXPECT_EQ(array[3].running, 2);
  SetThreadIdAsFinished(array, 3);
  SetThreadIdAsFinished(array, 3);
  SetThreadIdAsFinished(array, 3);  // never below 0
  EXPECT_EQ(array[3].running, 0);
  SetThreadIdAsFinished(array, 0);  // a never-launched slot stays -1
  EXPECT_EQ(array[0].running, -1);
  FreeArrayOfThreadArgsIfNeeded(&tmpl, nullptr);
}

// Concurrent counter changes: claims of idle slots and increments of one slot.
struct CounterProbe {
  int claimed[16];
};

void *CountingWorker(void *arg) {
  threadargs_t *a = static_cast<threadargs_t *>(arg);
  CounterProbe *p;
  memcpy(&p, a->payload, sizeof(p));
  p->claimed[a->tid] = GetFinishedThreadId(a->args);
  for (int i = 0; i < 500; i++) {
    SetThreadIdAsRunning(a->args, 0);
    SetThreadIdAsRunning(a->args, a->slot);
    SetThreadIdAsFinished(a->args, a->slot);
  }
  return nullptr;
}

TEST(RunCounters, ConcurrentChangesAreNotLost) {
  threadargs_t tmpl = {};
  threadargs_t *array = static_cast<threadargs_t *>(calloc(16, sizeof(threadargs_t)));
  InitArrayOfThreadArgs(array, &tmpl, 16);
  for (int k = 8; k < 16; k++) array[k].running = 0;  // idle slots to be claimed
  CounterProbe probe = {};
  CounterProbe *pp = &probe;
  memcpy(tmpl.payload, &pp, sizeof(pp));
  EXPECT_EQ(MultithreadingNoSliceReuse(CountingWorker, &tmpl, 8, 8, array), 1);
  // Each idle slot went to exactly one worker.
  std::set<int> claimed(probe.claimed, probe.claimed + 8);
  EXPECT_EQ(claimed, (std::set<int>{8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(array[0].running, 1 + 8 * 500);
  for (int k = 1; k < 8; k++) EXPECT_EQ(array[k].running, 1);
  FreeArrayOfThreadArgsIfNeeded(&tmpl, array);
}

// Range sharing, called directly from the test thread on records it set up.
struct ShareProbe {
  int calls[8];
  uint64_t imin[8], imax[8];
  int tid[8];
};

void *RecordBySlotWorker(void *arg) {
  threadargs_t *a = static_cast<threadargs_t *>(arg);
  ShareProbe *p;
  memcpy(&p, a->payload, sizeof(p));
  long k = a - a->args;
  p->calls[k]++;
  p->imin[k] = a->imin;
  p->imax[k] = a->imax;
  p->tid[k] = a->tid;
  return nullptr;
}

TEST(MultithreadingShareSliceWithHelper, SplitsTheRangeInTwo) {
  struct Case {
    uint64_t first, last;
    std::pair<uint64_t, uint64_t> helper, own;
  };
  const Case cases[] = {
      {10, 19, {10, 14}, {15, 19}},
      {10, 20, {10, 15}, {16, 20}},
      {7, 8, {7, 7}, {8, 8}},
  };
  for (const Case &c : cases) {
    threadargs_t tmpl = {};
    threadargs_t array[4];
    InitArrayOfThreadArgs(array, &tmpl, 4);
    ShareProbe probe = {};
    ShareProbe *pp = &probe;
    memcpy(array[1].payload, &pp, sizeof(pp));  // the own record's payload is shared
    array[1].running = 1;
    array[3].running = 1;
    EXPECT_EQ(MultithreadingShareSliceWithHelper(RecordBySlotWorker, &array[1], c.first, c.last, 3, 1, 7), 1);
    EXPECT_EQ(probe.calls[3], 1);
    EXPECT_EQ(probe.calls[1], 1);
    EXPECT_EQ(probe.calls[0] + probe.calls[2], 0);
    EXPECT_EQ(std::make_pair(probe.imin[3], probe.imax[3]), c.helper) << c.first << ".." << c.last;
    EXPECT_EQ(std::make_pair(probe.imin[1], probe.imax[1]), c.own) << c.first << ".." << c.last;
    EXPECT_EQ(probe.tid[3], 7);
    EXPECT_EQ(probe.tid[1], 7);
    EXPECT_EQ(array[1].running, 1);  // counters and slots are left alone
    EXPECT_EQ(array[3].running, 1);
    EXPECT_EQ(array[3].slot, -1);
    FreeArrayOfThreadArgsIfNeeded(&tmpl, nullptr);
  }
}

TEST(MultithreadingShareSliceWithHelper, SingleIndexOrEmptyRangeIsNotShared) {
  threadargs_t tmpl = {};
  threadargs_t array[2];
  InitArrayOfThreadArgs(array, &tmpl, 2);
  ShareProbe probe = {};
  ShareProbe *pp = &probe;
  memcpy(array[0].payload, &pp, sizeof(pp));
  array[0].running = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(MultithreadingShareSliceWithHelper(RecordBySlotWorker, &array[0], 7, 7, 1, 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(array[0].running, 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MultithreadingShareSliceWithHelper(RecordBySlotWorker, &array[0], 9, 8, 1, 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning:  MultithreadingShareSliceWithHelper error: imin=9 imax=8\n");
  EXPECT_EQ(array[0].running, 3);
  EXPECT_EQ(probe.calls[0] + probe.calls[1], 0);
  FreeArrayOfThreadArgsIfNeeded(&tmpl, nullptr);
}

// A whole launch whose workers hand half of their range to any slot that became
// idle. Who shares with whom depends on timing; that every index is handled exactly
// once does not.
struct SplitProbe {
  std::vector<int> visits;
  uint64_t grain;             // ranges shorter than this are not shared
  uint64_t waiting_slice_end; // the launched worker whose slice ends here waits for a helper
  int shared_by_waiter;
};

void *SplittingWorker(void *arg) {
  threadargs_t *a = static_cast<threadargs_t *>(arg);
  SplitProbe *p;
  memcpy(&p, a->payload, sizeof(p));
  bool waiter = a->imin == 0 && a->imax == p->waiting_slice_end;
  if (a->imax - a->imin + 1 >= p->grain) {
    int helper = GetFinishedThreadId(a->args);
    while (waiter && helper < 0) {
      sched_yield();
      helper = GetFinishedThreadId(a->args);
    }
    if (helper >= 0) {
      int shared = MultithreadingShareSliceWithHelper(SplittingWorker, a, a->imin, a->imax, helper,
                                                      a->slot, a->tid);
      if (waiter) p->shared_by_waiter = shared;
      // Both halves ran on new threads, which marked their slots finished.
      return nullptr;
    }
  }
  for (uint64_t i = a->imin; i <= a->imax; i++) p->visits[i]++;
  SetThreadIdAsFinished(a->args, a->slot);
  return nullptr;
}

TEST(MultithreadingShareSliceWithHelper, SharedWorkCoversEveryIndexOnce) {
  struct Case {
    uint64_t n;
    int threads;
    bool wait;
  };
  for (const Case &c : {Case{20000, 4, false}, Case{5000, 3, false}, Case{1000, 2, true}}) {
    SplitProbe probe;
    probe.visits.assign(c.n, 0);
    probe.grain = 16;
    probe.waiting_slice_end = c.wait ? c.n / c.threads - 1 : UINT64_MAX;
    probe.shared_by_waiter = 0;
    SplitProbe *pp = &probe;
    threadargs_t tmpl = {};
    memcpy(tmpl.payload, &pp, sizeof(pp));
    EXPECT_EQ(Multithreading(SplittingWorker, &tmpl, c.n, c.threads), 1);
    for (uint64_t i = 0; i < c.n; i++) {
      ASSERT_EQ(probe.visits[i], 1) << "index " << i << " N=" << c.n;
    }
    if (c.wait) {
      EXPECT_EQ(probe.shared_by_waiter, 1);
    }
  }
}

}  // namespace
