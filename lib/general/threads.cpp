/*
 * Splits an index range over POSIX threads, waits for them, and keeps the run counters by which a
 * busy worker finds an idle slot. The launchers fill their records from a template and only then
 * start threads through RunRecords, which returns after the last join. Every record points to the
 * same locks and to the start of its array, so a worker holding one record can reach the others. A
 * reused array goes through InitArrayOfThreadArgs, then any number of launches, then
 * FreeArrayOfThreadArgsIfNeeded.
 */
#include "general/threads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/system.h"

namespace {

// T: at least one thread, no more threads than indices, no more than the handle
// table holds.
int ThreadCount(uint64_t n, int nthreads) {
  // Expects n above 0, which the launchers check first. Comparing in 64 bits keeps a huge n from
  // being truncated, and the cap makes the final cast fit. With n = 3, a request for 8 threads
  // gives 3 and a request for -2 gives 1.
  uint64_t t = nthreads < 1 ? 1 : static_cast<uint64_t>(nthreads);
  if (t > n) t = n;
  if (t > MAX_THREADS) t = MAX_THREADS;
  return static_cast<int>(t);
}

pthread_rwlock_t *NewLock() {
  pthread_rwlock_t *l = static_cast<pthread_rwlock_t *>(malloc(sizeof(pthread_rwlock_t)));
  if (l == nullptr || pthread_rwlock_init(l, nullptr) != 0) Fatal("can't create rwlock");
  return l;
}

void FreeLock(pthread_rwlock_t *l) {
  if (l == nullptr) return;
  pthread_rwlock_destroy(l);
  free(l);
}

void WriteLock(pthread_rwlock_t *l) {
  if (pthread_rwlock_wrlock(l) != 0) Fatal("can't get wrlock");
}

threadargs_t *NewRecords(int n) {
  // Zeroed because InitArrayOfThreadArgs leaves tid and payload alone; records that are never
  // launched keep zeros there.
  threadargs_t *a = static_cast<threadargs_t *>(calloc(static_cast<size_t>(n), sizeof(threadargs_t)));
  if (a == nullptr) Fatal("Multithreading: out of memory");
  return a;
}

// Marks record k as launched by a launcher over imin..imax.
void SetLaunched(threadargs_t *rec, const threadargs_t *tmpl, int k, uint64_t imin, uint64_t imax) {
  rec->imin = imin;
  rec->imax = imax;
  rec->tid = k;
  rec->slot = k;
  // Written without the lock, since the launchers fill the records before they start the threads
  // that read them.
  rec->running = 1;
  memcpy(rec->payload, tmpl->payload, sizeof(rec->payload));
}

// Runs records 0..count-1: on the calling thread when `direct` (then count is 1),
// else one joinable thread each, joined in creation order.
void RunRecords(threadworker_t worker, threadargs_t *array, int count, bool direct) {
  if (direct) {
    worker(&array[0]);
    return;
  }
  pthread_t handles[MAX_THREADS];
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  for (int k = 0; k < count; k++) {
    int rc = pthread_create(&handles[k], &attr, worker, &array[k]);
    if (rc != 0) {
      fprintf(stderr, "FATAL error in Multithreading, return code from pthread_create() is %d\n", rc);
      ExitProcess(1);
    }
  }
  pthread_attr_destroy(&attr);
  for (int k = 0; k < count; k++) {
    int rc = pthread_join(handles[k], nullptr);
    if (rc != 0) {
      fprintf(stderr, "FATAL error in Multithreading, return code from pthread_join() is %d\n", rc);
      ExitProcess(1);
    }
  }
}

// Both launchers that own their records: make records and locks, run, release.
int LaunchOwned(threadworker_t worker, threadargs_t *tmpl, uint64_t n, int nthreads, bool sliced) {
  if (n == 0) return 0;
  int t = ThreadCount(n, nthreads);
  // InitArrayOfThreadArgs overwrites both pointers in the template; saving them lets a caller's
  // own locks survive this launch.
  pthread_rwlock_t *old_lock = tmpl->lock, *old_statuslock = tmpl->statuslock;
  threadargs_t *array = NewRecords(t);
  InitArrayOfThreadArgs(array, tmpl, t);
  int launched = 0;
  if (sliced) {
    // Rounds up without forming n + t - 1, which could overflow. For n = 5 and t = 4 the slice is
    // 2, giving 0-1, 2-3 and 4-4: three records are launched and the fourth stays at -1, which
    // GetFinishedThreadId passes over.
    uint64_t slice = n / static_cast<uint64_t>(t) + (n % static_cast<uint64_t>(t) != 0 ? 1 : 0);
    // Slices of `slice` indices until n is covered; that may take fewer than t
    // records, and the others stay unlaunched (running -1).
    for (uint64_t imin = 0; imin < n && launched < t; launched++) {
      uint64_t len = n - imin < slice ? n - imin : slice;
      SetLaunched(&array[launched], tmpl, launched, imin, imin + len - 1);
      imin += len;
    }
  } else {
    for (; launched < t; launched++) SetLaunched(&array[launched], tmpl, launched, 0, n - 1);
  }
  RunRecords(worker, array, launched, t == 1);
  // The locks and records may go only now, after RunRecords has joined the threads that use them.
  FreeLock(tmpl->statuslock);
  FreeLock(tmpl->lock);
  free(array);
  tmpl->lock = old_lock;
  tmpl->statuslock = old_statuslock;
  return 1;
}

}  // namespace

// Lock pointers already in the template are replaced, not released, so a caller that still needs
// them must save them first, as LaunchOwned does.
void InitArrayOfThreadArgs(threadargs_t *array, threadargs_t *tmpl, int n) {
  tmpl->lock = NewLock();
  tmpl->statuslock = NewLock();
  for (int k = 0; k < n; k++) {
    threadargs_t *r = &array[k];
    r->imin = 0;
    r->imax = 0;
    r->nthreads = n;
    r->slot = -1;
    r->running = -1;
    r->lock = tmpl->lock;
    r->statuslock = tmpl->statuslock;
    r->statusline = tmpl->statusline;
    r->args = array;
  }
}

int Multithreading(threadworker_t worker, threadargs_t *tmpl, uint64_t n, int nthreads) {
  return LaunchOwned(worker, tmpl, n, nthreads, true);
}

int MultithreadingNoSlice(threadworker_t worker, threadargs_t *tmpl, uint64_t n, int nthreads) {
  return LaunchOwned(worker, tmpl, n, nthreads, false);
}

int MultithreadingNoSliceReuse(threadworker_t worker, threadargs_t *tmpl, uint64_t n,
                               int nthreads, threadargs_t *array) {
  if (array == nullptr) return LaunchOwned(worker, tmpl, n, nthreads, false);
  if (n == 0) return 0;
  int t = ThreadCount(n, nthreads);
  // Never more threads than the caller's array has records.
  if (array[0].nthreads > 0 && t > array[0].nthreads) t = array[0].nthreads;
  // Renews range, tid, slot, counter and payload only. A statusline changed in the template after
  // InitArrayOfThreadArgs does not reach the records.
  for (int k = 0; k < t; k++) SetLaunched(&array[k], tmpl, k, 0, n - 1);
  RunRecords(worker, array, t, t == 1);
  return 1;
}

void FreeArrayOfThreadArgsIfNeeded(threadargs_t *tmpl, threadargs_t *array) {
  FreeLock(tmpl->statuslock);
  FreeLock(tmpl->lock);
  tmpl->statuslock = nullptr;
  tmpl->lock = nullptr;
  free(array);
}

int GetFinishedThreadId(threadargs_t *array) {
  // Search and claim happen under one write lock, so two workers cannot be given the same slot.
  // The lowest idle index wins: counters 1, 0, 0 yield slot 1 and become 1, 1, 0.
  WriteLock(array[0].lock);
  int found = -1;
  for (int k = 0; k < array[0].nthreads; k++) {
    if (array[k].running == 0) {
      array[k].running = 1;
      found = k;
      break;
    }
  }
  pthread_rwlock_unlock(array[0].lock);
  return found;
}

void SetThreadIdAsFinished(threadargs_t *array, int slot) {
  WriteLock(array[0].lock);
  if (array[slot].running > 0) array[slot].running--;
  pthread_rwlock_unlock(array[0].lock);
}

void SetThreadIdAsRunning(threadargs_t *array, int slot) {
  WriteLock(array[0].lock);
  // Meant for a slot that was launched: raising -1 would give 0, which GetFinishedThreadId hands
  // out as idle. A counter at 2 needs two SetThreadIdAsFinished calls before the slot is idle
  // again.
  array[slot].running++;
  pthread_rwlock_unlock(array[0].lock);
}

int MultithreadingShareSliceWithHelper(threadworker_t worker, threadargs_t *own, uint64_t first,
                                       uint64_t last, int helper_slot, int own_slot, int tid) {
  threadargs_t *array = own->args;
  if (first > last) {
    fprintf(stderr, "Warning:  MultithreadingShareSliceWithHelper error: imin=%llu imax=%llu\n",
            static_cast<unsigned long long>(first), static_cast<unsigned long long>(last));
    SetThreadIdAsRunning(array, own_slot);
    return 0;
  }
  if (first == last) {
    SetThreadIdAsRunning(array, own_slot);
    return 0;
  }
  // ceil(count / 2) written so that a full 64-bit range does not overflow.
  uint64_t half = (last - first) / 2 + 1;
  threadargs_t *recs[2] = {&array[helper_slot], &array[own_slot]};
  // For 0..4, half is 3, so the helper gets 0-2 and the own slot 3-4; with first < last neither
  // part is empty. The bounds are parameters, so overwriting the range in `own` loses nothing.
  recs[0]->imin = first;
  recs[0]->imax = first + half - 1;
  recs[1]->imin = first + half;
  recs[1]->imax = last;
  for (threadargs_t *r : recs) {
    r->tid = tid;
    // memmove: `own` is usually the own-slot record itself.
    memmove(r->payload, own->payload, sizeof(r->payload));
  }
  pthread_t handles[2];
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  for (int k = 0; k < 2; k++) {
    int rc = pthread_create(&handles[k], &attr, worker, recs[k]);
    if (rc != 0) {
      fprintf(stderr, "FATAL error in Multithreading, return code from pthread_create() is %d\n", rc);
      ExitProcess(1);
    }
  }
  pthread_attr_destroy(&attr);
  for (int k = 0; k < 2; k++) {
    int rc = pthread_join(handles[k], nullptr);
    if (rc != 0) {
      fprintf(stderr,
              "FATAL error in Multithreading, return code from pthread_join(), thread(%d) is %d\n",
              k, rc);
      ExitProcess(1);
    }
  }
  return 1;
}
