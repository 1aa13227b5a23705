#include "wings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "compaction.h"
#include "general/runlog.h"
#include "readranges.h"

namespace {

// The test of one read: removed when a wing is below minwing, kept (status 2) otherwise.
inline bool FailsWingTest(seqovl_t &r, int minwing) {
  if (r.wing5 < minwing || r.wing3 < minwing) {
    r.status = kRemoved;
    return true;
  }
  r.status = kPassedWings;
  return false;
}

// Read `id` failed the test of pass `pass`: the record of it.
void RecordWing(removals_t *rec, const seqovl_t &r, int32_t id, long long pass) {
  if (rec != nullptr)
    RecordRead(rec, RULE_SHORT_WING, id, -1, static_cast<int16_t>(pass < 32767 ? pass : 32767),
               r.wing3, r.wing5);
}

}  // namespace

int InitWingsOneEnd(const seqovl_t *table, const ovllist_t *list) {
  const ovlwith_t *e = OvlData(list);
  int best = 0;
  for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
    if (table[e[i].id].status == kRemoved) continue;
    int w = e[i].len < e[i].wing ? e[i].len : e[i].wing;
    if (w > best) best = w;
  }
  return best;
}

void InitWings(seqovl_t *table, uint32_t max, const stagectx_t &cx) {
  Date("InitWings");
  // Each read's own wings, from its lists and its partners' statuses.
  ForEachReadRange(cx.threads, max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &r = table[id];
      if (r.status == kRemoved || r.seqlen == 0) continue;
      r.wing3 = InitWingsOneEnd(table, r.ovl3);
      r.wing5 = InitWingsOneEnd(table, r.ovl5);
    }
    return 0;
  });
}

int KeepSequencesAboveMinwing(seqovl_t *table, uint32_t max, int minwing) {
  int edits = 0;
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &r = table[id];
    if (r.seqlen == 0 || r.status == kRemoved) continue;
    if (FailsWingTest(r, minwing)) edits++;
  }
  return edits;
}


namespace {

// Reverse index of the end lists: for every read B, the reads whose lists name B.
struct listedby_t {
  std::vector<uint32_t> offset;  // offset[B] .. offset[B + 1] in `readers`
  std::vector<int32_t> readers;
};

void BuildListedBy(const seqovl_t *table, uint32_t max, listedby_t *index) {
  const uint64_t n = static_cast<uint64_t>(max) + 1;
  index->offset.assign(n + 1, 0);
  auto live = [&](uint64_t id) { return table[id].seqlen != 0 && table[id].status != kRemoved; };
  for (uint64_t a = 0; a < n; a++) {
    if (!live(a)) continue;
    for (const ovllist_t *list : {table[a].ovl3, table[a].ovl5}) {
      const ovlwith_t *e = OvlData(list);
      for (unsigned i = 0, count = OvlCount(list); i < count; i++) index->offset[e[i].id + 1]++;
    }
  }
  for (uint64_t b = 0; b < n; b++) index->offset[b + 1] += index->offset[b];
  index->readers.resize(index->offset[n]);
  std::vector<uint32_t> fill(index->offset.begin(), index->offset.end() - 1);
  for (uint64_t a = 0; a < n; a++) {
    if (!live(a)) continue;
    for (const ovllist_t *list : {table[a].ovl3, table[a].ovl5}) {
      const ovlwith_t *e = OvlData(list);
      for (unsigned i = 0, count = OvlCount(list); i < count; i++) index->readers[fill[e[i].id]++] = static_cast<int32_t>(a);
    }
  }
}

// The live reads whose lists name a read flagged in `gone`, in identifier order: one
// sweep over every list, ranges of reads side by side.
std::vector<int32_t> ReadsNaming(const seqovl_t *table, uint32_t max, const std::vector<uint8_t> &gone,
                                 int threads) {
  struct ids_t {
    std::vector<int32_t> ids;
    ids_t &operator+=(const ids_t &o) {
      ids.insert(ids.end(), o.ids.begin(), o.ids.end());
      return *this;
    }
  };
  return ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) {
           ids_t found;
           for (uint64_t a = first; a <= last; a++) {
             const seqovl_t &r = table[a];
             if (r.seqlen == 0 || r.status == kRemoved) continue;
             bool names = false;
             for (const ovllist_t *list : {r.ovl3, r.ovl5}) {
               const ovlwith_t *e = OvlData(list);
               for (unsigned i = 0, n = OvlCount(list); i < n && !names; i++) names = gone[e[i].id] != 0;
             }
             if (names) found.ids.push_back(static_cast<int32_t>(a));
           }
           return found;
         })
      .ids;
}

}  // namespace

// Each pass tests every live read against wings computed without the reads removed
// by the passes before. Only the reads that name a read removed in the last pass can
// see their wings change; every other live read passed before with the same wings
// and passes again. So after the first pass only those reads are recomputed and
// tested: the passes, their edits and the result are those of full sweeps. The reads
// naming the removed ones are found by a sweep over the lists for the first passes
// (most runs need one or two, each removing a few reads), then from a reverse index
// of the lists, built once, so that a long run of passes costs what its removals
// cost instead of (passes x table).
stagedone_t IterativeCheckOfWings(seqovl_t *table, uint32_t max, int minwing, const stagectx_t &cx) {
  Date("IterativeCheckOfWings");
  stagedone_t done;
  // Sweeps before the index: the index costs about as much as this many sweeps.
  const long long kSweeps = 8;
  listedby_t index;  // built once the sweeps are done
  std::vector<int32_t> removed, next, dirty;
  // Per read: removed in the last pass (while sweeping), or already found to retest
  // (while reading the index); all 0 between passes.
  std::vector<uint8_t> marked;
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &r = table[id];
    if (r.seqlen == 0 || r.status == kRemoved) continue;
    if (FailsWingTest(r, minwing)) {
      removed.push_back(static_cast<int32_t>(id));
      RecordWing(cx.removals, r, static_cast<int32_t>(id), 1);
    }
  }
  for (long long iteration = 1;; iteration++) {
    fprintf(stderr, "CheckOverlaps iteration=%lld, #edits=%d\n", iteration,
            static_cast<int>(removed.size()));
    done.reads += static_cast<long long>(removed.size());
    if (removed.empty()) {
      done.live = CompressListOfOverlaps(table, max, 0, cx, &done.clean, false, &done.held);
      return done;
    }
    Date("InitWings");
    if (iteration == 1) marked.assign(static_cast<size_t>(max) + 1, 0);
    if (iteration <= kSweeps) {
      for (int32_t b : removed) marked[b] = 1;
      dirty = ReadsNaming(table, max, marked, cx.threads);
      for (int32_t b : removed) marked[b] = 0;
    } else {
      if (iteration == kSweeps + 1) BuildListedBy(table, max, &index);
      dirty.clear();
      for (int32_t b : removed) {
        for (uint32_t k = index.offset[b]; k < index.offset[b + 1]; k++) {
          int32_t a = index.readers[k];
          if (marked[a] || table[a].status == kRemoved) continue;
          marked[a] = 1;
          dirty.push_back(a);
        }
      }
      for (int32_t a : dirty) marked[a] = 0;
      // The next pass, in identifier order like a full sweep.
      std::sort(dirty.begin(), dirty.end());
    }
    next.clear();
    for (int32_t a : dirty) {
      seqovl_t &r = table[a];
      r.wing3 = InitWingsOneEnd(table, r.ovl3);
      r.wing5 = InitWingsOneEnd(table, r.ovl5);
    }
    for (int32_t a : dirty) {
      if (FailsWingTest(table[a], minwing)) {
        next.push_back(a);
        RecordWing(cx.removals, table[a], a, iteration + 1);
      }
    }
    removed.swap(next);
  }
}
