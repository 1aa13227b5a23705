#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generalbioinfo/concat.h"
#include "generalbioinfo/pairwise.h"
#include "hsp_fixtures.h"

namespace {

void ExpectSameRecord(const hsp_t &a, const hsp_t &b) {
  EXPECT_EQ(a.mm, b.mm);
  EXPECT_EQ(a.gap, b.gap);
  EXPECT_EQ(a.evalue, b.evalue);
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.pci, b.pci);
  EXPECT_STREQ(a.qname, b.qname);
  EXPECT_STREQ(a.tname, b.tname);
  EXPECT_EQ(a.qstart, b.qstart);
  EXPECT_EQ(a.qend, b.qend);
  EXPECT_EQ(a.tstart, b.tstart);
  EXPECT_EQ(a.tend, b.tend);
  EXPECT_EQ(a.len, b.len);
  EXPECT_EQ(a.strand, b.strand);
}

// Settings of one call besides the sequences.
struct settings_t {
  int gappen;
  float pct;
  int budget;
  int reflen;
  int slack;
};

struct concat_run_t {
  int result;
  std::vector<hsp_t> hsp;  // one record per target, in target order
};

std::string Interleave(const std::vector<std::string> &targets) {
  const size_t n = targets.size(), len = n ? targets[0].size() : 0;
  std::string s(len * n, '\0');
  for (size_t j = 0; j < len; j++)
    for (size_t k = 0; k < n; k++) s[j * n + k] = targets[k][j];
  return s;
}

concat_run_t RunConcat(const std::string &q, const std::vector<std::string> &targets,
                       const settings_t &s, int32_t *cube = nullptr) {
  const int n = (int)targets.size();
  const std::string inter = Interleave(targets);
  concat_run_t r;
  r.hsp.assign(n, Sentinel());
  std::vector<hsp_t *> ptrs;
  for (hsp_t &h : r.hsp) ptrs.push_back(&h);
  r.result = PairwiseMatchGappedConcatTargetsForAssembly(
      q.c_str(), inter.c_str(), n ? (int)targets[0].size() : 0, ptrs.data(), s.gappen, cube,
      s.pct, n, s.budget, s.reflen, s.slack);
  return r;
}

concat_run_t RunOne(const std::string &q, const std::string &t, const settings_t &s) {
  return RunConcat(q, std::vector<std::string>{t}, s);
}

// Straightforward score matrix of one query / target pair, and its best cell.
struct reference_t {
  size_t cols;
  std::vector<int64_t> cells;  // (query length + 1) x (target length + 1), row-major
  int64_t best;
  int32_t row, col;
};

reference_t ReferenceFill(const std::string &q, const std::string &t, int gappen) {
  const int64_t g = -std::abs((int)(int16_t)gappen);
  reference_t r;
  r.cols = t.size() + 1;
  r.cells.assign((q.size() + 1) * r.cols, 0);
  r.best = 0;
  r.row = r.col = 0;
  for (size_t i = 1; i <= q.size(); i++)
    for (size_t j = 1; j <= t.size(); j++) {
      const int d = (signed char)q[i - 1] - (signed char)t[j - 1];
      const int64_t s = (d == 0 || d == 32 || d == -32) ? 1 : -1;
      const int64_t v = std::max({int64_t(-1), r.cells[(i - 1) * r.cols + j - 1] + s,
                                  r.cells[i * r.cols + j - 1] + g, r.cells[(i - 1) * r.cols + j] + g});
      r.cells[i * r.cols + j] = v;
      if (v > r.best) {
        r.best = v;
        r.row = (int32_t)i;
        r.col = (int32_t)j;
      }
    }
  return r;
}

std::string RandomSeq(std::mt19937 &rng, size_t len, const std::string &alphabet) {
  std::string s;
  for (size_t p = 0; p < len; p++) s += alphabet[rng() % alphabet.size()];
  return s;
}

// A random target of `len` characters; two times out of three a piece of the query
// with substitutions, insertions and deletions is planted in it.
std::string RandomTarget(std::mt19937 &rng, const std::string &q, size_t len,
                         const std::string &alphabet) {
  std::string t = RandomSeq(rng, len, alphabet);
  if (rng() % 3 == 0 || q.empty() || len == 0) return t;
  const size_t w = 1 + rng() % std::min(q.size(), len);
  size_t from = rng() % (q.size() - w + 1), to = rng() % (len - w + 1);
  for (size_t p = from; p < from + w && to < len; p++) {
    const unsigned roll = rng() % 100;
    if (roll < 4) continue;                                   // deletion
    if (roll < 8) t[to++] = alphabet[rng() % alphabet.size()];  // insertion
    if (to < len) t[to++] = roll < 20 ? alphabet[rng() % alphabet.size()] : q[p];
  }
  return t;
}

}  // namespace

// The many-target aligner against a plain per-target score matrix, and each of its
// records against a run of that target alone. The cube starts full of garbage.
TEST(ConcatTargets, AgreesWithPerTargetReferenceOnRandomInputs) {
  struct config_t {
    int qlen, tlen, n;
    settings_t s;
    std::string alphabet;
  } configs[] = {
      {60, 40, 7, {1, 0.0f, 5, 0, 40}, "ACGTacgtN"},
      {50, 50, 16, {-2, 50.0f, 0, 20, 3}, "ACGT"},
      {30, 45, 33, {0, 0.0f, 2, 0, 10}, "ACGT"},        // free gaps: many ties
      {40, 20, 5, {0x8000, 0.0f, 5, 0, 0}, "ACGT"},     // largest penalty
      // Only the low 16 bits of the penalty count: 1 and 2 here.
      {35, 25, 6, {0x10001, 0.0f, 5, 0, 25}, "AC"},
      {35, 25, 6, {-0x1FFFE, 0.0f, 5, 0, 25}, "ACGT"},
      {1, 30, 3, {1, 0.0f, 5, 0, 30}, "ACGT"},
      {25, 1, 9, {1, 0.0f, 5, 0, 1}, "ACGT"},
      {100, 64, 64, {1, 0.0f, 5, 0, 64}, "ACGT"},
      {70, 50, 17, {3, 30.0f, 1, 40, 50}, "ACGTacgt"},
      // Bytes 32 apart as signed codes, and bytes that are so only unsigned.
      {45, 30, 11, {1, 0.0f, 5, 0, 30}, std::string("\x10\xF0\x70\x90\x80\xA0\x7F\x5F!Aa")},
      // Targets longer than 16-bit cells can hold.
      {8, 32770, 3, {1, 0.0f, 5, 0, 40000}, "ACGT"},
  };
  std::mt19937 rng(20240611);
  for (const config_t &c : configs) {
    SCOPED_TRACE(testing::Message() << "query " << c.qlen << ", targets " << c.n << " x "
                                    << c.tlen << ", penalty " << c.s.gappen);
    for (int round = 0; round < 3; round++) {
      const std::string q = RandomSeq(rng, c.qlen, c.alphabet);
      std::vector<std::string> targets;
      for (int k = 0; k < c.n; k++) targets.push_back(RandomTarget(rng, q, c.tlen, c.alphabet));

      const size_t maxq = c.qlen + 1, maxonet = c.tlen + 1;
      std::vector<int32_t> cube(maxq * maxonet * c.n, 0x5A5A5A5A);
      concat_run_t all = RunConcat(q, targets, c.s, cube.data());
      ASSERT_EQ(all.result, 1);
      for (int k = 0; k < c.n; k++) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", target " << k);
        const reference_t ref = ReferenceFill(q, targets[k], c.s.gappen);
        size_t wrong = 0;
        for (size_t i = 0; i < maxq; i++)
          for (size_t j = 0; j < maxonet; j++)
            wrong += cube[(i * maxonet + j) * c.n + k] != ref.cells[i * ref.cols + j];
        EXPECT_EQ(wrong, 0u);

        const bool kept = ref.col + c.s.slack >= c.tlen &&
                          !((float)c.s.reflen * c.s.pct / 100 > (float)ref.best);
        const hsp_t &h = all.hsp[k];
        if (kept && ref.row > 0) {
          EXPECT_EQ(h.qend, ref.row);
          EXPECT_EQ(h.tend, ref.col);
          EXPECT_EQ(h.len, h.qend - h.qstart + 1);
          EXPECT_TRUE(h.qstart >= 1 && h.qstart <= h.qend);
          EXPECT_TRUE(h.tstart >= 1 && h.tstart <= h.tend);
        } else {
          ExpectEmptyRecord(h);
        }
        ExpectSameRecord(h, RunOne(q, targets[k], c.s).hsp[0]);
      }
    }
  }
}

// The query ends with the target (penalty 1, no score threshold): the alignment must
// reach within `slack` positions of the target's end.
TEST(ConcatTargets, AlignmentMustReachTheTargetsEnd) {
  const std::string q = "TTTTTTTACGGCA";
  struct case_t {
    const char *target;
    int slack;
    bool kept;
    int32_t qstart, qend, tend;
  } cases[] = {
      {"ACGGCA", 0, true, 8, 13, 6},
      {"ACGGCT", 0, false, 0, 0, 0},  // best ends at target position 5
      {"ACGGCT", 1, true, 8, 12, 5},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " slack " << c.slack);
    concat_run_t r = RunOne(q, c.target, {1, 0.0f, 5, 0, c.slack});
    EXPECT_EQ(r.result, 1);
    const hsp_t &h = r.hsp[0];
    if (!c.kept) {
      ExpectEmptyRecord(h);
      continue;
    }
    EXPECT_EQ(h.qstart, c.qstart);
    EXPECT_EQ(h.qend, c.qend);
    EXPECT_EQ(h.tstart, 1);
    EXPECT_EQ(h.tend, c.tend);
    EXPECT_EQ(h.len, c.qend - c.qstart + 1);
    EXPECT_FLOAT_EQ(h.pci, 100.0f);
    EXPECT_FLOAT_EQ(h.mm, 0.0f);
    EXPECT_EQ(h.gap, 0);
    EXPECT_EQ(h.strand, '+');
    EXPECT_DOUBLE_EQ(h.evalue, 7.5);  // not the aligner's to set
    EXPECT_FLOAT_EQ(h.score, 8.5f);
    EXPECT_STREQ(h.qname, "oldq");
  }
}

// A run of n A's against 80 A's scores n; the threshold is reflen * pct / 100.
TEST(ConcatTargets, ScoreMustReachTheThreshold) {
  struct case_t {
    int score, reflen;
    float pct;
    bool kept;
  } cases[] = {
      {79, 100, 80.0f, false}, {80, 100, 80.0f, true}, {79, 100, 79.0f, true},
      {79, 100, 79.5f, false}, {1, 0, 80.0f, true},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(testing::Message() << "score " << c.score << ", " << c.reflen << " x "
                                    << c.pct << "%");
    concat_run_t r =
        RunOne(std::string(c.score, 'A'), std::string(80, 'A'), {1, c.pct, 5, c.reflen, 80});
    EXPECT_EQ(r.result, 1);
    if (c.kept)
      EXPECT_EQ(r.hsp[0].qend, c.score);
    else
      ExpectEmptyRecord(r.hsp[0]);
  }
}

TEST(ConcatTargets, NoTargetsOrEmptyQuery) {
  hsp_t untouched = Sentinel();
  hsp_t *one = &untouched;
  EXPECT_EQ(PairwiseMatchGappedConcatTargetsForAssembly("ACGT", "", 4, &one, 1, nullptr,
                                                        0.0f, 0, 5, 0, 0),
            1);
  ExpectSameRecord(untouched, Sentinel());

  concat_run_t r = RunConcat("", {"ACGT", "acgt", "TTTT"}, {1, 0.0f, 5, 0, 4});
  EXPECT_EQ(r.result, 1);
  for (const hsp_t &h : r.hsp) ExpectEmptyRecord(h);
}

// Ten matches, three mismatches, ten matches (gaps too dear to take): the budget is
// how many non-matching steps the walk back may take after a match.
TEST(ConcatTargets, StepBudgetEndsTheTraceback) {
  const std::string q = std::string(10, 'A') + "CCC" + std::string(10, 'G');
  const std::string t = std::string(10, 'A') + "TTT" + std::string(10, 'G');
  struct case_t {
    int budget;
    int32_t qstart;
    float mm, pci;
  } cases[] = {
      {0, 14, 1.0f, 90.0f},
      {2, 14, 3.0f, 70.0f},
      {3, 1, 3.0f, 2000.0f / 23.0f},
      {-4, 23, 0.0f, 100.0f},  // a negative budget stops right after the first match
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(testing::Message() << "budget " << c.budget);
    concat_run_t r = RunOne(q, t, {10, 0.0f, c.budget, 0, 0});
    const hsp_t &h = r.hsp[0];
    EXPECT_EQ(h.qend, 23);
    EXPECT_EQ(h.qstart, c.qstart);
    EXPECT_EQ(h.tstart, c.qstart);
    EXPECT_FLOAT_EQ(h.mm, c.mm);
    EXPECT_EQ(h.gap, 0);
    EXPECT_FLOAT_EQ(h.pci, c.pci);
  }
}

// Hand-worked tracebacks, next to PairwiseMatchGapped's on the same pair. The walk
// stops after leaving a cell of score 0, so that cell is still stepped through,
// where PairwiseMatchGapped stops on entering it: a match there becomes the start,
// a mismatch or gap is counted without moving the start.
TEST(ConcatTargets, TracebackAgainstPairwiseMatchGapped) {
  struct side_t {
    int32_t qstart, tstart;
    float mm;
    int gap;
    float pci;
  };
  struct case_t {
    const char *q, *t;
    int pen;
    side_t concat, gapped;
  } cases[] = {
      // The final 0 cell is a match.
      {"CACGT", "GACGT", 1, {2, 2, 0.0f, 0, 100.0f}, {3, 3, 0.0f, 0, 100.0f}},
      // The final 0 cell is a mismatch.
      {"ATCGT", "AGCGT", 1, {3, 3, 1.0f, 0, 200.0f / 3.0f}, {3, 3, 0.0f, 0, 100.0f}},
      // At (2,3) the diagonal wins over skipping a target position; the final 0 cell
      // (1,2) is then left by skipping a target position.
      {"ACGT", "ACCGT", 1, {2, 3, 0.0f, 1, 200.0f / 3.0f}, {2, 3, 0.0f, 0, 100.0f}},
      // Free gaps: at (2,3) skipping a target position wins over skipping a query one.
      {"ATC", "TAACG", 0, {2, 1, 0.0f, 2, 0.0f}, {2, 1, 0.0f, 2, 0.0f}},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::string(c.q) + " / " + c.t);
    const int tlen = (int)strlen(c.t);
    concat_run_t r = RunOne(c.q, c.t, {c.pen, 0.0f, 5, 0, tlen});
    hsp_t g = Sentinel();
    testing::internal::CaptureStderr();
    ASSERT_EQ(PairwiseMatchGapped(c.q, c.t, &g, c.pen, nullptr), 1);
    testing::internal::GetCapturedStderr();
    const hsp_t &h = r.hsp[0];
    EXPECT_EQ(h.qend, g.qend);
    EXPECT_EQ(h.tend, g.tend);
    for (int which = 0; which < 2; which++) {
      SCOPED_TRACE(which == 0 ? "concat" : "gapped");
      const hsp_t &x = which == 0 ? h : g;
      const side_t &e = which == 0 ? c.concat : c.gapped;
      EXPECT_EQ(x.qstart, e.qstart);
      EXPECT_EQ(x.tstart, e.tstart);
      EXPECT_FLOAT_EQ(x.mm, e.mm);
      EXPECT_EQ(x.gap, e.gap);
      EXPECT_FLOAT_EQ(x.pci, e.pci);
      EXPECT_EQ(x.len, x.qend - x.qstart + 1);
    }
  }
}

// Cubes of 2^31 cells or more cannot be indexed with 32-bit cells: every target gets
// the empty record, the result is 0 and the cube is not touched.
TEST(ConcatTargets, OversizedCubeIsRefused) {
  struct case_t {
    const char *query;
    int tlen, n;
  } cases[] = {
      {"", 65535, 32768},           // 1 x 65536 x 32768 = 2^31
      {"A", (1 << 29) - 1, 2},      // 2 x 2^29 x 2 = 2^31
      {"ACG", INT_MAX, 1},          // target length + 1 overflows int
      {"ACGT", -1, 3},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(testing::Message() << "tlen " << c.tlen << ", n " << c.n);
    std::vector<hsp_t> hsp(c.n, Sentinel());
    std::vector<hsp_t *> ptrs;
    for (hsp_t &h : hsp) ptrs.push_back(&h);
    int32_t cube[16];
    for (int32_t &cell : cube) cell = 77;
    EXPECT_EQ(PairwiseMatchGappedConcatTargetsForAssembly(c.query, "ACGT", c.tlen, ptrs.data(),
                                                          1, cube, 0.0f, c.n, 5, 0, 0),
              0);
    for (const hsp_t &h : hsp) ExpectEmptyRecord(h);
    for (int32_t cell : cube) EXPECT_EQ(cell, 77);
  }
}

TEST(ConcatTargets, PrintShowsEachTargetTransposed) {
  std::vector<int32_t> cube(2 * 2 * 2, 99);
  RunConcat("A", {"A", "C"}, {1, 0.0f, 5, 0, 1}, cube.data());
  testing::internal::CaptureStderr();
  PrintMatConcatTargets(cube.data(), 2, 2, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "maxq=2, maxonet=2, n_targets=2\n"
            "T0\t\t0\t1\n"
            "0\t\t0\t0\n"
            "1\t\t0\t1\n"
            "\n"
            "T1\t\t0\t1\n"
            "0\t\t0\t0\n"
            "1\t\t0\t-1\n"
            "\n");
}

// The target characters live in the result record's qend field, so recording the
// best row (4) before the traceback changes a character the fill compared: the walk
// meets a score nothing explains.
TEST(ConcatTargetsDeathTest, InconsistentCubeEndsWithStatus1) {
  EXPECT_EXIT(
      {
        hsp_t h;
        InitHsp(&h);
        hsp_t *ph = &h;
        PairwiseMatchGappedConcatTargetsForAssembly("    ", (const char *)&h.qend, 4, &ph, 1,
                                                    nullptr, 0.0f, 1, 5, 0, 0);
      },
      testing::ExitedWithCode(1), "PairwiseMatchGapped PB [0-9]+,[0-9]+ = [0-9]+");
}
