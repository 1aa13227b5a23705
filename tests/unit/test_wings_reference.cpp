// The wing check recomputes and retests only the reads that name a removed read.
// It must give what full sweeps give (every pass tests every live read, every
// recomputation covers the whole table): checked against that reference on random
// tables with long removal cascades.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "readtable.h"
#include "wings.h"

namespace {

struct snapshot_t {
  std::vector<int> status, wing3, wing5;
  std::vector<int> edits;  // per pass
};

// With `chain` > 0, reads 10 .. 10 + chain - 1 also form a chain: each one's 3' end
// overlaps only the next read, its 5' end only the one before, and the last one's 3'
// wing is short. The last read fails the first pass, and each pass after removes the
// one before: a cascade of `chain` passes at least.
seqovl_t *RandomTable(uint32_t max, std::mt19937 &rng, int chain = 0) {
  seqovl_t *t;
  UT_array **regions;
  NewReadTable(max, &t, &regions);
  for (uint32_t id = 0; id <= max; id++) {
    if (rng() % 10 == 0) continue;  // absent read
    t[id].seqlen = 5000;
    if (rng() % 20 == 0) t[id].status = -1;
    // Overlaps mostly with neighbours, so that removals cascade along the ids.
    int n = static_cast<int>(rng() % 6);
    for (int k = 0; k < n; k++) {
      int32_t partner = static_cast<int32_t>((id + max + 1 + (rng() % 7) - 3) % (max + 1));
      ovlwith_t e = {partner, static_cast<int32_t>(rng() % 3000), {static_cast<int32_t>(rng() % 3000)},
                     9900, 0, 0};
      OvlListPush(rng() % 2 ? t[id].ovl3 : t[id].ovl5, e);
    }
  }
  for (int32_t id = 10; id < 10 + chain; id++) {
    t[id].seqlen = 5000;
    t[id].status = 0;
    OvlListClear(t[id].ovl3);
    OvlListClear(t[id].ovl5);
    const bool last = id == 10 + chain - 1;
    ovlwith_t next = {id + 1, 2000, {last ? 100 : 2000}, 9900, 0, 0};
    ovlwith_t before = {id - 1, 2000, {2000}, 9900, 0, 0};
    OvlListPush(t[id].ovl3, next);
    OvlListPush(t[id].ovl5, before);
  }
  return t;
}

snapshot_t Take(const seqovl_t *t, uint32_t max) {
  snapshot_t s;
  for (uint32_t id = 0; id <= max; id++) {
    s.status.push_back(t[id].status);
    s.wing3.push_back(t[id].wing3);
    s.wing5.push_back(t[id].wing5);
  }
  return s;
}

// Full sweeps, pass after pass, without the final compaction.
snapshot_t Reference(seqovl_t *t, uint32_t max, int minwing) {
  std::vector<int> edits;
  for (;;) {
    int e = KeepSequencesAboveMinwing(t, max, minwing);
    edits.push_back(e);
    if (e == 0) break;
    for (uint32_t id = 0; id <= max; id++) {
      seqovl_t &r = t[id];
      if (r.status == -1 || r.seqlen == 0) continue;
      r.wing3 = InitWingsOneEnd(t, r.ovl3);
      r.wing5 = InitWingsOneEnd(t, r.ovl5);
    }
  }
  snapshot_t s = Take(t, max);
  s.edits = edits;
  return s;
}

// The first passes find the reads to retest by sweeping the lists, the later ones
// through a reverse index: the chains run the cascades long enough for both.
TEST(WingCheck, GivesWhatFullSweepsGive) {
  size_t longest = 0;
  for (int seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    const uint32_t max = 300;
    const int minwing = 800;
    const int chain = seed > 30 ? 5 * (seed - 30) : 0;
    std::mt19937 a(seed), b(seed);
    seqovl_t *ref = RandomTable(max, a, chain);
    seqovl_t *fast = RandomTable(max, b, chain);
    testing::internal::CaptureStderr();
    InitWings(ref, max);
    InitWings(fast, max);
    snapshot_t expected = Reference(ref, max, minwing);
    // The compaction at the end stops the process when no read survives: keep one
    // read alive whatever happens, apart from the others.
    int survivors = 0;
    for (uint32_t id = 0; id <= max; id++) survivors += expected.status[id] == 2;
    if (survivors == 0) {
      testing::internal::GetCapturedStderr();
      continue;
    }
    IterativeCheckOfWings(fast, max, minwing);
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<int> edits;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
      int iteration, count;
      if (sscanf(line.c_str(), "CheckOverlaps iteration=%d, #edits=%d", &iteration, &count) != 2)
        continue;
      EXPECT_EQ(iteration, static_cast<int>(edits.size()) + 1);
      edits.push_back(count);
    }
    EXPECT_EQ(edits, expected.edits);
    EXPECT_GT(expected.edits.size(), 2u);  // the tables do cascade
    longest = std::max(longest, edits.size());
    snapshot_t got = Take(fast, max);
    // The final compaction also removes reads left without an overlap at one end;
    // compare the statuses the passes decided: every read the reference kept is kept
    // or removed by the compaction only, and every read it removed is removed.
    for (uint32_t id = 0; id <= max; id++) {
      if (expected.status[id] == -1) {
        EXPECT_EQ(got.status[id], -1) << id;
      } else if (expected.status[id] == 2) {
        EXPECT_NE(got.status[id], 0) << id;
      }
      EXPECT_EQ(got.wing3[id], expected.wing3[id]) << id;
      EXPECT_EQ(got.wing5[id], expected.wing5[id]) << id;
    }
  }
  EXPECT_GT(longest, 20u);
}

}  // namespace
