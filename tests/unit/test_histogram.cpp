#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "histogram.h"

namespace {

const int kBelow = -1;
const int kAbove = -2;

// Where HistAdd counts one value: its bin, kBelow or kAbove.
int CountedAt(histkind_t kind, int64_t v) {
  histogram_t h = HistNew(kind);
  HistAdd(&h, v);
  if (h.below == 1) return kBelow;
  if (h.above == 1) return kAbove;
  for (int i = 0; i < HistBins(h); i++)
    if (h.n[i] == 1) return i;
  return -3;
}

TEST(Histogram, EachValueGoesToItsBin) {
  struct {
    histkind_t kind;
    int64_t value;
    int bin;
  } cases[] = {
      // Identity in hundredths: 0.5 % bins from 80 %, 100 % in the last bin.
      {HIST_IDENTITY, -500, kBelow},
      {HIST_IDENTITY, 7999, kBelow},
      {HIST_IDENTITY, 8000, 0},
      {HIST_IDENTITY, 8049, 0},
      {HIST_IDENTITY, 8050, 1},
      {HIST_IDENTITY, 9699, 33},
      {HIST_IDENTITY, 9700, 34},
      {HIST_IDENTITY, 9999, 39},
      {HIST_IDENTITY, 10000, 39},
      {HIST_IDENTITY, 10001, kAbove},
      // Lengths and counts: one value per bin below 8, then four bins per doubling.
      {HIST_LOG, -1, kBelow},
      {HIST_LOG, 0, 0},
      {HIST_LOG, 7, 7},
      {HIST_LOG, 8, 8},
      {HIST_LOG, 9, 8},
      {HIST_LOG, 10, 9},
      {HIST_LOG, 15, 11},
      {HIST_LOG, 16, 12},
      {HIST_LOG, 1000, 35},  // [896, 1024)
      {HIST_LOG, 1024, 36},
      {HIST_LOG, 3000, 41},  // [2560, 3072)
      {HIST_LOG, (int64_t(1) << 33) - 1, kLogBins - 1},
      {HIST_LOG, int64_t(1) << 33, kAbove},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CountedAt(c.kind, c.value), c.bin) << "kind " << c.kind << " value " << c.value;
}

TEST(Histogram, EdgesHoldTheValuesOfTheirBins) {
  // Identity: every hundredth from 80 % to 100 %.
  const histogram_t id = HistNew(HIST_IDENTITY);
  EXPECT_DOUBLE_EQ(HistEdge(id, 0), 80.0);
  EXPECT_DOUBLE_EQ(HistEdge(id, 34), 97.0);
  EXPECT_DOUBLE_EQ(HistEdge(id, kIdentityBins), 100.0);
  for (int64_t v = 8000; v <= 10000; v++) {
    const int b = CountedAt(HIST_IDENTITY, v);
    ASSERT_GE(b, 0) << v;
    EXPECT_LE(HistEdge(id, b), v / 100.0) << v;
    if (b < kIdentityBins - 1) {
      EXPECT_LT(v / 100.0, HistEdge(id, b + 1)) << v;
    }
  }
  // Lengths: integral edges, each bin at most 1.25 times as wide as its lower edge
  // from 8 on, and every value between the edges of its bin.
  const histogram_t len = HistNew(HIST_LOG);
  for (int i = 0; i <= kLogBins; i++) {
    const double e = HistEdge(len, i);
    EXPECT_EQ(e, std::floor(e)) << i;
    if (i > 0) {
      EXPECT_GT(e, HistEdge(len, i - 1)) << i;
    }
    if (i > 8) {
      EXPECT_LE(e, 1.25 * HistEdge(len, i - 1)) << i;
    }
  }
  EXPECT_DOUBLE_EQ(HistEdge(len, kLogBins), std::ldexp(1.0, 33));
  std::vector<int64_t> values;
  for (int64_t v = 0; v < 70000; v++) values.push_back(v);
  for (int64_t v : {int64_t(1) << 20, (int64_t(1) << 31) - 1, int64_t(5000000000)})
    values.push_back(v);
  for (int64_t v : values) {
    const int b = CountedAt(HIST_LOG, v);
    ASSERT_GE(b, 0) << v;
    EXPECT_LE(HistEdge(len, b), static_cast<double>(v)) << v;
    EXPECT_LT(static_cast<double>(v), HistEdge(len, b + 1)) << v;
    EXPECT_EQ(HistBinOf(len, static_cast<double>(v)), b) << v;
  }
}

TEST(Histogram, ThresholdsFallInTheBinOfTheirValue) {
  const histogram_t id = HistNew(HIST_IDENTITY);
  const histogram_t len = HistNew(HIST_LOG);
  struct {
    const histogram_t *h;
    double value;
    int bin;
  } cases[] = {
      {&id, 97.0, 34},  {&id, 97.3, 34}, {&id, 96.99, 33}, {&id, 100.0, 39},
      {&id, 75.0, 0},   // clamped to the bins
      {&len, 1000, 35}, {&len, 3000, 41}, {&len, 0, 0},     {&len, 1e12, kLogBins - 1},
  };
  for (const auto &c : cases) EXPECT_EQ(HistBinOf(*c.h, c.value), c.bin) << c.value;
}

// Counts made in pieces and summed are the counts of one pass: a file scanned in
// blocks on any number of threads gives the same histogram.
TEST(Histogram, PiecesSummedGiveTheWhole) {
  for (histkind_t kind : {HIST_IDENTITY, HIST_LOG}) {
    std::vector<int64_t> values;
    uint64_t x = 12345;
    for (int i = 0; i < 5000; i++) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      values.push_back(static_cast<int64_t>(x >> 40) % 20000 - 500);
    }
    histogram_t whole = HistNew(kind);
    for (int64_t v : values) HistAdd(&whole, v);
    for (size_t cut : {size_t(1), size_t(7), size_t(1000)}) {
      histogram_t sum = HistNew(kind);
      for (size_t from = 0; from < values.size(); from += cut) {
        histogram_t piece = HistNew(kind);
        for (size_t i = from; i < values.size() && i < from + cut; i++) HistAdd(&piece, values[i]);
        HistMerge(&sum, piece);
      }
      EXPECT_EQ(sum.below, whole.below);
      EXPECT_EQ(sum.above, whole.above);
      for (int i = 0; i < HistBins(whole); i++) EXPECT_EQ(sum.n[i], whole.n[i]) << i;
      EXPECT_EQ(HistTotal(sum), static_cast<long long>(values.size()));
    }
  }
}

TEST(Histogram, ShownBinsCoverTheCountsAndTheThresholds) {
  histogram_t len = HistNew(HIST_LOG);
  int first = -1, last = -1;
  HistShownBins(len, {}, &first, &last);
  EXPECT_EQ(first, 0);  // nothing counted or marked
  EXPECT_EQ(last, 0);
  HistShownBins(len, {1000}, &first, &last);
  EXPECT_EQ(first, 35);  // the threshold alone
  EXPECT_EQ(last, 35);
  HistAdd(&len, 2000);
  HistAdd(&len, 50000);
  HistShownBins(len, {}, &first, &last);
  EXPECT_EQ(first, LogBin(2000));
  EXPECT_EQ(last, LogBin(50000));
  HistShownBins(len, {1000}, &first, &last);
  EXPECT_EQ(first, 35);
  EXPECT_EQ(last, LogBin(50000));
  HistShownBins(len, {100000}, &first, &last);
  EXPECT_EQ(first, LogBin(2000));
  EXPECT_EQ(last, LogBin(100000));
  // Identity: always the 40 bins.
  histogram_t id = HistNew(HIST_IDENTITY);
  HistAdd(&id, 9900);
  HistShownBins(id, {97}, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, kIdentityBins - 1);
}

}  // namespace
