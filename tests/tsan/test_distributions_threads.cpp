// The histograms of a run are the same for every number of threads: the loading's
// (counted on the workers, block by block, summed at the commit) and those taken from
// the table over ranges of reads. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "distributions.h"
#include "overlap_reader.h"
#include "ovlpass.h"
#include "readtable.h"
#include "workerpool.h"

namespace {

struct TempOverlaps {
  std::string path;
  explicit TempOverlaps(const std::string &text) {
    char name[] = "/tmp/ovsift_hist_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    path = name;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) abort();
    close(fd);
  }
  ~TempOverlaps() { unlink(path.c_str()); }
};

// Overlap lines between reads 0..nreads-1 of every kind the load meets: identities
// from 78 % to 100 %, lengths from 0 to 20 kb, reads below and above 3000 bases,
// containment lines, lines reaching either end or neither, blank lines; then "---".
std::string MixedOverlaps(int lines, int nreads, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  char buf[200];
  for (int i = 0; i < lines; i++) {
    if (rng() % 97 == 0) text += "\n";
    const int q = static_cast<int>(rng() % nreads), t = static_cast<int>(rng() % nreads);
    const int ql = 1500 + static_cast<int>(rng() % 30000), tl = 1500 + static_cast<int>(rng() % 30000);
    const int len = static_cast<int>(rng() % std::min(ql, 20000));
    const int kind = static_cast<int>(rng() % 6);
    const int qs = kind < 2 ? 0 : kind < 4 ? ql - len : static_cast<int>(rng() % (ql - len + 1));
    const double idt = 78.0 + (rng() % 2201) / 100.0;
    const int ts = static_cast<int>(rng() % (tl - std::min(len, tl) + 1));
    snprintf(buf, sizeof buf, "%d %d -100 %.2f 0 %d %d %d %d %d %d %d %s", q, t, idt, qs, qs + len,
             ql, static_cast<int>(rng() % 2), ts, ts + std::min(len, tl), tl,
             kind == 5 ? "contained" : "overlap");
    text += std::string(buf) + "\n";
  }
  return text + "---\n";
}

struct Table {
  std::vector<seqovl_t> t;
  std::vector<UT_array *> regions;
  uint32_t max;
  explicit Table(uint32_t m) : t(m + 1), regions(m + 1), max(m) {
    InitDataStruct(t.data(), regions.data(), max, 1);
  }
};

std::vector<long long> Bins(const histogram_t &h) {
  std::vector<long long> v = {h.below, h.above};
  for (int i = 0; i < HistBins(h); i++) v.push_back(h.n[i]);
  return v;
}

TEST(Distributions, LoadingAndTableHistogramsAreTheSameForAnyThreads) {
  // Small blocks: the file is cut in many of them, taken by the threads in turn.
  TempOverlaps file(MixedOverlaps(20000, 1500, 11));
  std::vector<std::vector<long long>> reference;
  for (int threads : {1, 2, 3}) {
    Table tb(1499);
    const loadfilter_t filter = {LOAD_MODE_FILTER, 1000, 3000, 97.0f, 1, tb.regions.data()};
    loadcounts_t counts;
    loadextras_t x;
    x.counts = &counts;
    LoadOverlaps(file.path.c_str(), tb.t.data(), tb.max, filter, passopts_t{threads, 1 << 14}, &x);
    histset_t ends;
    DistLoadedEnds(tb.t.data(), tb.max, threads, &ends);
    // Some reads go, so that the held histograms leave overlaps out.
    for (uint32_t id = 0; id <= tb.max; id += 5) tb.t[id].status = kRemoved;
    const histset_t held = DistHeld(tb.t.data(), tb.max, threads);
    const std::vector<std::vector<long long>> got = {
        Bins(counts.identity), Bins(counts.length), Bins(ends.per_end), Bins(ends.end_wing),
        Bins(held.identity),   Bins(held.overlap_length), Bins(held.read_length),
        Bins(held.per_end),    Bins(held.end_wing)};
    if (threads == 1) {
      reference = got;
      // Every overlap line counted once, whatever the load did with it.
      EXPECT_EQ(HistTotal(counts.identity), 20000);
      EXPECT_EQ(HistTotal(counts.length), 20000);
      EXPECT_GT(counts.identity.below, 0);  // identities below 80 %
      EXPECT_GT(HistTotal(held.identity), 0);
      EXPECT_GT(HistTotal(held.end_wing), 0);
    } else {
      EXPECT_GE(WorkerPoolHelpers(), threads - 1);
      for (size_t k = 0; k < got.size(); k++)
        EXPECT_EQ(got[k], reference[k]) << "histogram " << k << ", " << threads << " threads";
    }
  }
}

}  // namespace
