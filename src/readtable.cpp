/*
 * Creates, resets, grows and packs the table of reads, whose records are indexed by identifier and
 * point to two list headers each. The headers lie in shared arrays; the entries are either on the
 * heap or in memory from HugeAlloc that several lists may share, and InHugeMemory tells which
 * before entries are freed or resized. Records must be set up by NewReadTable or InitDataStruct
 * before OvlListTakeRun and OvlListPush fill their lists; PackLists then gathers the entries of
 * reads not removed into one block.
 */
#include "readtable.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "general/hugemem.h"
#include "readranges.h"

const UT_icd region_t_icd = {sizeof(region_t), nullptr, nullptr, nullptr};
const UT_icd linkcov_icd = {8, nullptr, nullptr, nullptr};

namespace {

void *AllocOrDie(size_t bytes) {
  void *p = malloc(bytes);
  if (p == nullptr) OutOfMemory("the read table");
  return p;
}

void InitRecordRange(seqovl_t *table, UT_array **regions, uint64_t firstid, uint64_t lastid,
                     ovllist_t *lists, UT_array *regionlists) {
  for (uint64_t id = firstid; id <= lastid; id++) {
    seqovl_t &r = table[id];
    r.seqlen = 0;
    // With `lists`, the record's pointers are still unset and get their headers here: read 5 takes
    // lists[10] and lists[11]. Without it they must already point to valid headers, which are
    // cleared.
    if (lists != nullptr) {
      r.ovl3 = &lists[2 * id];
      r.ovl5 = &lists[2 * id + 1];
      *r.ovl3 = ovllist_t{0, 0, nullptr};
      *r.ovl5 = ovllist_t{0, 0, nullptr};
      if (regionlists != nullptr) {
        regions[id] = &regionlists[id];
        utarray_init(regions[id], &region_t_icd);
      }
    } else {
      OvlListClear(r.ovl3);
      OvlListClear(r.ovl5);
    }
    r.bestpci3 = r.bestpci5 = 0;
    r.wing3 = r.wing5 = 0;
    r.status = kInPlay;
    r.slice = -1;
  }
}

// Both modes; in allocate mode `lists` holds 2 (max + 1) list headers and
// `regionlists` max + 1 (or is null: no region lists), which become the records'
// lists.
void InitRecords(seqovl_t *table, UT_array **regions, uint32_t max, ovllist_t *lists,
                 UT_array *regionlists, int threads) {
  // Ranges of records side by side: the first writing of fresh memory is most of it.
  ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) -> int64_t {
    InitRecordRange(table, regions, first, last, lists, regionlists);
    return 0;
  });
}

}  // namespace

// `table` and, when allocating, `regions` must already have room for max + 1 elements; only the
// list headers are made here. A reset leaves the region lists as they are.
void InitDataStruct(seqovl_t *table, UT_array **regions, uint32_t max, int allocate, int threads) {
  if (!allocate) {
    InitRecords(table, regions, max, nullptr, nullptr, threads);
    return;
  }
  uint64_t n = static_cast<uint64_t>(max) + 1;
  ovllist_t *lists = static_cast<ovllist_t *>(AllocOrDie(2 * n * sizeof(ovllist_t)));
  UT_array *regionlists = static_cast<UT_array *>(AllocOrDie(n * sizeof(UT_array)));
  InitRecords(table, regions, max, lists, regionlists, threads);
}

namespace {

// Room for `count` further entries: the storage at least doubles. Storage that a run
// gave cannot grow in place: a list that outgrows it moves to the heap. A failed
// allocation ends the process with status 255.
void OvlListRoom(ovllist_t *list, unsigned count) {
  const uint64_t need = static_cast<uint64_t>(list->i) + count;
  if (need <= list->n) return;
  if (need > UINT32_MAX) utarray_oom();
  // A full list of 4 asked for 1 more grows to max(5, 8) = 8. Near the top the capacity stops at
  // UINT32_MAX, which still covers `need`.
  const uint64_t cap = std::min<uint64_t>(std::max<uint64_t>(need, 2 * static_cast<uint64_t>(list->n)), UINT32_MAX);
  void *d;
  if (list->d != nullptr && InHugeMemory(list->d)) {
    // The old run is not released: its block may hold runs of other lists.
    d = malloc(cap * sizeof(ovlwith_t));
    if (d != nullptr) memcpy(d, list->d, static_cast<size_t>(list->i) * sizeof(ovlwith_t));
  } else {
    d = realloc(list->d, cap * sizeof(ovlwith_t));
  }
  if (d == nullptr) utarray_oom();
  list->d = static_cast<char *>(d);
  list->n = static_cast<unsigned>(cap);
}

}  // namespace

// An empty list takes over `run` itself, so the run must stay allocated while the list uses it; a
// list with entries copies it behind them and leaves the run to the caller.
void OvlListTakeRun(ovllist_t *list, ovlwith_t *run, unsigned count) {
  if (list->i == 0) {
    // An empty list (fresh, or cleared after the coverage load) adopts the run.
    if (list->d != nullptr && !InHugeMemory(list->d)) free(list->d);
    list->d = reinterpret_cast<char *>(run);
    list->i = list->n = count;
    return;
  }
  OvlListRoom(list, count);
  memcpy(OvlData(list) + list->i, run, static_cast<size_t>(count) * sizeof(ovlwith_t));
  list->i += count;
}

// `e` must not lie in this same list, since making room may move the storage before the entry is
// copied.
void OvlListPush(ovllist_t *list, const ovlwith_t &e) {
  OvlListRoom(list, 1);
  OvlData(list)[list->i++] = e;
}

void PackLists(seqovl_t *table, uint32_t max) {
  uint64_t entries = 0;
  for (uint64_t id = 0; id <= max; id++) {
    const seqovl_t &r = table[id];
    // This test must match the one in the second pass: a list filled but not counted would overrun
    // the block.
    if (r.seqlen != 0 && r.status != kRemoved) entries += r.ovl3->i + r.ovl5->i;
  }
  if (entries == 0) return;
  ovlwith_t *to = static_cast<ovlwith_t *>(HugeAlloc(entries * sizeof(ovlwith_t)));
  if (to == nullptr) OutOfMemory("the overlap lists");
  for (uint64_t id = 0; id <= max; id++) {
    const seqovl_t &r = table[id];
    if (r.seqlen == 0 || r.status == kRemoved) continue;
    for (ovllist_t *list : {r.ovl3, r.ovl5}) {
      if (list->i == 0) continue;
      memcpy(to, list->d, static_cast<size_t>(list->i) * sizeof(ovlwith_t));
      // Freed as soon as it is copied, so the heap shrinks while the block fills.
      if (!InHugeMemory(list->d)) free(list->d);
      list->d = reinterpret_cast<char *>(to);
      // No spare room: a later push has to move the list to the heap, or it would overwrite the
      // first entry of the next one.
      list->n = list->i;
      to += list->i;
    }
  }
}

std::vector<uint8_t> RemovedMarks(const seqovl_t *table, uint32_t max, int threads) {
  // One byte a read, so that threads can write neighbouring elements; the packed bits of
  // vector<bool> would not allow it.
  std::vector<uint8_t> removed(static_cast<size_t>(max) + 1);
  ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) removed[id] = table[id].status == kRemoved;
    return 0;
  });
  return removed;
}

void GrowReadTable(uint32_t oldmax, uint32_t newmax, seqovl_t **table, UT_array ***regions) {
  const uint64_t old = static_cast<uint64_t>(oldmax) + 1;
  const uint64_t n = static_cast<uint64_t>(newmax) + 1;
  // newmax must be above oldmax, or this wraps. Growing from 0..9 to 0..14 gives old 10, n 15 and
  // more 5.
  const uint64_t more = n - old;
  seqovl_t *t = static_cast<seqovl_t *>(HugeAlloc(n * sizeof(seqovl_t)));
  if (t == nullptr) OutOfMemory("the read table");
  // The copied records still point to their old headers, so those arrays must stay. Only new reads
  // get new headers: after 0..9, read 10 takes lists[0] and lists[1].
  memcpy(t, *table, old * sizeof(seqovl_t));
  ovllist_t *lists = static_cast<ovllist_t *>(AllocOrDie(2 * more * sizeof(ovllist_t)));
  UT_array **r = nullptr;
  UT_array *regionlists = nullptr;
  if (*regions != nullptr) {
    r = static_cast<UT_array **>(AllocOrDie(n * sizeof(UT_array *)));
    memcpy(r, *regions, old * sizeof(UT_array *));
    regionlists = static_cast<UT_array *>(AllocOrDie(more * sizeof(UT_array)));
  }
  for (uint64_t k = 0; k < more; k++) {
    seqovl_t &rec = t[old + k];
    rec.ovl3 = &lists[2 * k];
    rec.ovl5 = &lists[2 * k + 1];
    *rec.ovl3 = ovllist_t{0, 0, nullptr};
    *rec.ovl5 = ovllist_t{0, 0, nullptr};
    if (r != nullptr) {
      r[old + k] = &regionlists[k];
      utarray_init(r[old + k], &region_t_icd);
    }
    rec.seqlen = 0;
    rec.qlen = 0;
    rec.bestpci3 = rec.bestpci5 = 0;
    rec.wing3 = rec.wing5 = 0;
    rec.status = kInPlay;
    rec.slice = -1;
  }
  // The old table must have come from HugeAlloc, and pointers to its records are dead from here
  // on.
  HugeRelease(*table, old * sizeof(seqovl_t));
  if (*regions != nullptr) {
    // The pointer array is in huge memory when NewReadTable made it, on the heap after an earlier
    // growth.
    if (InHugeMemory(*regions)) HugeRelease(*regions, old * sizeof(UT_array *));
    else free(*regions);
  }
  *table = t;
  *regions = r;
}

uint64_t ReadTableBytes(uint32_t max, bool with_regions) {
  uint64_t n = static_cast<uint64_t>(max) + 1;
  return n * (sizeof(seqovl_t) + 2 * sizeof(ovllist_t) +
              (with_regions ? sizeof(UT_array *) + sizeof(UT_array) : 0));
}

void NewReadTable(uint32_t max, seqovl_t **table, UT_array ***regions, bool with_regions,
                  int threads) {
  uint64_t n = static_cast<uint64_t>(max) + 1;
  uint64_t bytes = ReadTableBytes(max, with_regions);
  long pages = sysconf(_SC_PHYS_PAGES);
  long pagesize = sysconf(_SC_PAGESIZE);
  // An unknown memory size counts as unlimited, which leaves the verdict to the allocations.
  uint64_t physical = (pages > 0 && pagesize > 0)
                          ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pagesize)
                          : UINT64_MAX;
  // Linux may promise more than it has; a table larger than the machine's memory
  // would only be found out by the OOM killer once the records are written.
  seqovl_t *t = nullptr;
  UT_array **r = nullptr;
  ovllist_t *lists = nullptr;
  UT_array *regionlists = nullptr;
  // The table is written once at its creation and read by every stage: huge pages.
  if (bytes < physical) {
    t = static_cast<seqovl_t *>(HugeAlloc(n * sizeof(seqovl_t)));
    lists = static_cast<ovllist_t *>(HugeAlloc(2 * n * sizeof(ovllist_t)));
    if (with_regions) {
      r = static_cast<UT_array **>(HugeAlloc(n * sizeof(UT_array *)));
      regionlists = static_cast<UT_array *>(HugeAlloc(n * sizeof(UT_array)));
    }
  }
  // A table too large for the machine skipped the allocations and arrives with null pointers, so
  // it shares the message of a failed one.
  if (t == nullptr || lists == nullptr || (with_regions && (r == nullptr || regionlists == nullptr))) {
    fprintf(stderr,
            "ovsift/FATAL error: unable to allocate the read table for read identifiers 0 to %" PRIu32
            " (%" PRIu64 " bytes); the largest identifier of the FASTA file sets its size\n",
            max, bytes);
    ExitProcess(1);
  }
  InitRecords(t, r, max, lists, regionlists, threads);
  *table = t;
  *regions = r;
}
