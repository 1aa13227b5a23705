#include <gtest/gtest.h>

#include <vector>

#include "distributions.h"
#include "stage_fixtures.h"

namespace {

using stagefix::Ovl;
using stagefix::Table;

// Reads 1-4: read 4 removed, read 1's 5' overlap has length 0 (removed), read 3 has
// no overlap at its 3' end. Overlaps: partner, length, identity, wing.
Table SmallTable() {
  Table tb(5);
  tb.Read(1, 5000).Add3(1, Ovl(2, 1200, 9950, 800)).Add3(1, Ovl(4, 900, 9800, 2000));
  tb.Add5(1, Ovl(3, 0, 9900, 500));
  tb.Read(2, 12000).Add5(2, Ovl(1, 1200, 9950, 1500)).Add3(2, Ovl(3, 3000, 9720, 100));
  tb.Read(3, 3100).Add5(3, Ovl(2, 3000, 9720, 4000));
  tb.Read(4, 800).Add5(4, Ovl(1, 900, 9800, 50));
  tb[4].status = kRemoved;
  return tb;
}

// The bins of a histogram that hold something: bin -> count.
std::vector<std::pair<int, long long>> Filled(const histogram_t &h) {
  std::vector<std::pair<int, long long>> out;
  for (int i = 0; i < HistBins(h); i++)
    if (h.n[i] != 0) out.push_back({i, h.n[i]});
  return out;
}

using bins = std::vector<std::pair<int, long long>>;

TEST(Distributions, WhatTheTableHoldsAsADumpWouldCopyIt) {
  Table tb = SmallTable();
  const histset_t s = DistHeld(tb.t, tb.max, 1);
  // Reads 1, 2, 3 by their lengths.
  EXPECT_EQ(Filled(s.read_length), (bins{{LogBin(3100), 1}, {LogBin(5000), 1}, {LogBin(12000), 1}}));
  // Overlaps of positive length with a partner in play: 1->2, 2->1, 2->3, 3->2.
  EXPECT_EQ(Filled(s.overlap_length), (bins{{LogBin(1200), 2}, {LogBin(3000), 2}}));
  EXPECT_EQ(Filled(s.identity), (bins{{34, 2}, {39, 2}}));  // 97.20 and 99.50
  // Ends: read 1 holds 1 (3') and 0 (5'), read 2 holds 1 and 1, read 3 holds 0 and 1.
  EXPECT_EQ(Filled(s.per_end), (bins{{0, 2}, {1, 4}}));
  // Best wings (each capped at its overlap's length), of partners in play: read 1 800
  // (3'; read 4 is removed) and 0 (5': length 0), read 2 100 and 1200, read 3 0 and 3000.
  EXPECT_EQ(Filled(s.end_wing),
            (bins{{0, 2}, {LogBin(100), 1}, {LogBin(800), 1}, {LogBin(1200), 1}, {LogBin(3000), 1}}));
  EXPECT_EQ(s.per_end.below + s.per_end.above + s.identity.below + s.identity.above, 0);
}

TEST(Distributions, ReadEndsAfterTheLoadCountEveryEntry) {
  Table tb = SmallTable();
  histset_t s;
  DistLoadedEnds(tb.t, tb.max, 1, &s);
  // Every present read, removed or not, and every entry: 2+1, 1+1, 0+1, 0+1.
  EXPECT_EQ(Filled(s.per_end), (bins{{0, 2}, {1, 5}, {2, 1}}));
  // Best wings, partners removed at loading left out: as above, and read 4's 0 and 50.
  EXPECT_EQ(Filled(s.end_wing), (bins{{0, 3},
                                      {LogBin(50), 1},
                                      {LogBin(100), 1},
                                      {LogBin(800), 1},
                                      {LogBin(1200), 1},
                                      {LogBin(3000), 1}}));
  EXPECT_EQ(HistTotal(s.identity) + HistTotal(s.read_length), 0);  // left as they were
}

TEST(Distributions, FastaReadsEachCountedOnce) {
  std::vector<fastaread_t> reads = {{1, 5000}, {2, 2999}, {-1, 3000}, {7, 0}};
  histogram_t h = HistNew(HIST_LOG);
  DistFastaReads(reads, &h);
  EXPECT_EQ(HistTotal(h), 4);
  EXPECT_EQ(h.n[0], 1);
  EXPECT_EQ(h.n[LogBin(2999)], 2);  // 2999 and 3000 share the bin [2560, 3072)
}

TEST(Distributions, ViewsNameTheirThresholds) {
  rundists_t d;
  d.minpci = 97.5f;
  d.minovl = 1000;
  d.minseqlen = 3000;
  d.minwing = 1500;
  for (bool final : {false, true}) {
    const std::vector<histview_t> v = DistViews(d, final);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].name, "identity");
    ASSERT_EQ(v[0].marks.size(), 1u);
    EXPECT_EQ(v[0].marks[0].option, "minpci");
    EXPECT_DOUBLE_EQ(v[0].marks[0].value, 97.5);
    EXPECT_EQ(v[1].name, "overlap_length");
    EXPECT_EQ(v[1].marks[0].option, "minovl");
    EXPECT_EQ(v[2].name, "read_length");
    EXPECT_EQ(v[2].marks[0].option, "minseqlen");
    EXPECT_EQ(v[3].name, "overlaps_per_read_end");
    EXPECT_TRUE(v[3].marks.empty());
    EXPECT_EQ(v[4].name, "best_wing_per_read_end");
    ASSERT_EQ(v[4].marks.size(), 1u);
    EXPECT_EQ(v[4].marks[0].option, "minwing");
    EXPECT_DOUBLE_EQ(v[4].marks[0].value, 1500);
    EXPECT_EQ(v[4].h, final ? &d.final.end_wing : &d.loading.end_wing);
    EXPECT_EQ(v[0].h, final ? &d.final.identity : &d.loading.identity);
  }
}

}  // namespace
