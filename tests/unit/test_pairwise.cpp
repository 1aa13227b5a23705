#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generalbioinfo/pairwise.h"
#include "hsp_fixtures.h"

namespace {

const std::string kWarning =
    "WARNING: verifier qu'il ne faut pas sortir l'init de la boucle (cf "
    "PairwiseMatchGappedConcatTarget\n";

struct gapped_run_t {
  int result;
  hsp_t hsp;
  std::string err;  // what the call wrote on standard error
};

// PairwiseMatchGapped with its standard error captured.
gapped_run_t RunGapped(const std::string &q, const std::string &t, int gappen,
                       int16_t **mat = nullptr) {
  gapped_run_t r;
  r.hsp = Sentinel();
  testing::internal::CaptureStderr();
  r.result = PairwiseMatchGapped(q.c_str(), t.c_str(), &r.hsp, gappen, mat);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

size_t CountOf(const std::string &text, const std::string &piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
  return n;
}

std::string RandomSeq(std::mt19937 &rng, size_t len, const char *alphabet) {
  std::string s;
  size_t a = strlen(alphabet);
  for (size_t p = 0; p < len; p++) s += alphabet[rng() % a];
  return s;
}

}  // namespace

TEST(PairwiseUngapped, LowerCaseMatchesUpperCase) {
  hsp_t h = Sentinel();
  ASSERT_EQ(PairwiseMatchUngapped("ACGT", "acgt", &h, nullptr), 1);
  EXPECT_EQ(h.qstart, 1);
  EXPECT_EQ(h.qend, 4);
  EXPECT_EQ(h.tstart, 1);
  EXPECT_EQ(h.tend, 4);
  EXPECT_EQ(h.len, 4);
  EXPECT_FLOAT_EQ(h.mm, 0.0f);
  EXPECT_EQ(h.gap, 0);
  EXPECT_FLOAT_EQ(h.pci, 100.0f);
  EXPECT_EQ(h.strand, '+');
  // Not the aligner's to set.
  EXPECT_DOUBLE_EQ(h.evalue, 7.5);
  EXPECT_FLOAT_EQ(h.score, 8.5f);
  EXPECT_STREQ(h.qname, "oldq");
  EXPECT_STREQ(h.tname, "oldt");
}

// Bytes match when equal or 32 apart as signed codes: 0x10 and 0xF0 (16 and -16)
// match, 0x70 and 0x90 (112 and -112, 32 apart only when read unsigned) do not.
TEST(PairwiseAligners, MatchRuleReadsSignedBytes) {
  struct pair_t {
    const char *q, *t;
    int match;
  } cases[] = {
      {"A", "a", 1},       {"a", "A", 1},       {"!", "A", 1},       {"A", "B", 0},
      {"\x10", "\xF0", 1}, {"\xF0", "\x10", 1}, {"\x70", "\x90", 0}, {"\x90", "\x70", 0},
      {"\xC1", "\xE1", 1}, {"\x7F", "\x5F", 1}, {"\x80", "\xA0", 1}, {"\x80", "\x60", 0},
  };
  for (const pair_t &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << (int)(unsigned char)c.q[0] << " vs "
                                    << (int)(unsigned char)c.t[0]);
    hsp_t h = Sentinel();
    EXPECT_EQ(PairwiseMatchUngapped(c.q, c.t, &h, nullptr), c.match);
    EXPECT_EQ(h.qend, c.match);
    EXPECT_EQ(RunGapped(c.q, c.t, 1).result, c.match);
  }
}

TEST(PairwiseAligners, NothingToMatchGivesEmptyRecord) {
  const char *cases[][2] = {{"", "ACGT"}, {"ACGT", ""}, {"", ""}, {"AAAA", "CCCC"}};
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c[0]) + " / " + c[1]);
    hsp_t h = Sentinel();
    EXPECT_EQ(PairwiseMatchUngapped(c[0], c[1], &h, nullptr), 0);
    ExpectEmptyRecord(h, 111);
    gapped_run_t g = RunGapped(c[0], c[1], 2);
    EXPECT_EQ(g.result, 0);
    ExpectEmptyRecord(g.hsp, 111);
    EXPECT_EQ(g.err, "");
  }
}

TEST(PairwiseUngapped, CellsNeverFallBelowMinusOne) {
  // Diagonal: match, mismatch, mismatch, match gives 1, 0, -1 (floored from -2),
  // then 0 (not 1).
  int16_t **mat;
  MallocMatrixOfShort(&mat, 5, 5);
  hsp_t h = Sentinel();
  ASSERT_EQ(PairwiseMatchUngapped("AGGA", "ATTA", &h, mat), 1);
  EXPECT_EQ(mat[1][1], 1);
  EXPECT_EQ(mat[2][2], 0);
  EXPECT_EQ(mat[3][3], -1);
  EXPECT_EQ(mat[4][4], 0);
  EXPECT_EQ(h.qend, 1);  // the lone first match stays the best
  EXPECT_EQ(h.len, 1);
  FreeMatrixOfShort(mat, 5);
}

TEST(PairwiseUngapped, MismatchesInsideTheSegmentLowerIdentity) {
  hsp_t h = Sentinel();
  ASSERT_EQ(PairwiseMatchUngapped("ACGTACGT", "ACGAACGT", &h, nullptr), 1);
  EXPECT_EQ(h.qstart, 1);
  EXPECT_EQ(h.qend, 8);
  EXPECT_EQ(h.len, 8);
  EXPECT_FLOAT_EQ(h.mm, 1.0f);
  EXPECT_FLOAT_EQ(h.pci, 87.5f);
}

// Equal scores: the end met first row by row wins. GG (query 1-2, target 3-4) ends
// in row 2 and beats AA (query 5-6, target 1-2), whose end column is smaller; within
// a row the smaller column wins.
TEST(PairwiseAligners, TieGoesToFirstCellInRowMajorOrder) {
  struct case_t {
    const char *q, *t;
    int32_t qend, tend;
  } cases[] = {{"GGTTAA", "AAGG", 2, 4}, {"AC", "ACTAC", 2, 2}};
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::string(c.q) + " / " + c.t);
    hsp_t h = Sentinel();
    ASSERT_EQ(PairwiseMatchUngapped(c.q, c.t, &h, nullptr), 1);
    EXPECT_EQ(h.qend, c.qend);
    EXPECT_EQ(h.tend, c.tend);
    EXPECT_EQ(h.len, 2);
    gapped_run_t g = RunGapped(c.q, c.t, 1);
    ASSERT_EQ(g.result, 1);
    EXPECT_EQ(g.hsp.qend, c.qend);
    EXPECT_EQ(g.hsp.tend, c.tend);
    EXPECT_EQ(g.hsp.len, 2);
  }
}

TEST(PairwiseAligners, MatrixFromCallerHoldsTheScoresAndIsClearedFirst) {
  std::mt19937 rng(7);
  const std::string q = RandomSeq(rng, 40, "ACGT"), t = RandomSeq(rng, 30, "ACGT");
  int16_t **own;
  MallocMatrixOfShort(&own, 60, 50);  // larger than needed, filled with garbage
  for (int r = 0; r < 60; r++)
    for (int c = 0; c < 50; c++) own[r][c] = (int16_t)(r * 50 + c);
  hsp_t a = Sentinel(), b = Sentinel();
  EXPECT_EQ(PairwiseMatchUngapped(q.c_str(), t.c_str(), &a, own), 1);
  EXPECT_EQ(PairwiseMatchUngapped(q.c_str(), t.c_str(), &b, nullptr), 1);
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
  for (int c = 0; c <= 30; c++) EXPECT_EQ(own[0][c], 0);
  for (int r = 0; r <= 40; r++) EXPECT_EQ(own[r][0], 0);

  for (int r = 0; r < 60; r++)
    for (int c = 0; c < 50; c++) own[r][c] = (int16_t)(7 - r - c);
  gapped_run_t ga = RunGapped(q, t, 2, own), gb = RunGapped(q, t, 2, nullptr);
  EXPECT_EQ(ga.result, gb.result);
  EXPECT_EQ(memcmp(&ga.hsp, &gb.hsp, sizeof ga.hsp), 0);
  EXPECT_EQ(ga.err, gb.err);
  EXPECT_EQ(own[ga.hsp.qend][ga.hsp.tend] > 0, true);
  FreeMatrixOfShort(own, 60);
}

TEST(PairwiseGapped, PenaltySignAndHighBitsDoNotMatter) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; round++) {
    // The target is the query with one to three bases inserted in its middle, so
    // that the best alignment takes a gap at penalty 3 and none at a larger one.
    const std::string q = RandomSeq(rng, 20 + rng() % 40, "ACGTacgtN");
    const std::string t = q.substr(0, q.size() / 2) + RandomSeq(rng, 1 + rng() % 3, "ACGT") +
                          q.substr(q.size() / 2);
    gapped_run_t ref = RunGapped(q, t, 3);
    EXPECT_GT(ref.hsp.gap, 0);
    for (int pen : {-3, 0x10003, -0x10003, 0x7FFF0003}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " penalty " << pen);
      gapped_run_t r = RunGapped(q, t, pen);
      EXPECT_EQ(r.result, ref.result);
      EXPECT_EQ(memcmp(&r.hsp, &ref.hsp, sizeof r.hsp), 0);
    }
  }
}

// Ten matches, six mismatches, ten matches, with gaps too dear to take: the walk back
// from the end stops at the sixth mismatch; the alignment starts at the last match
// but the six mismatches stay counted. One WARNING line per step.
TEST(PairwiseGapped, SixthNonMatchingStepEndsTheTraceback) {
  const std::string q = std::string(10, 'A') + "CCCCCC" + std::string(10, 'G');
  const std::string t = std::string(10, 'A') + "TTTTTT" + std::string(10, 'G');
  gapped_run_t g = RunGapped(q, t, 10);
  ASSERT_EQ(g.result, 1);
  EXPECT_EQ(g.hsp.qend, 26);
  EXPECT_EQ(g.hsp.tend, 26);
  EXPECT_EQ(g.hsp.qstart, 17);
  EXPECT_EQ(g.hsp.tstart, 17);
  EXPECT_EQ(g.hsp.len, 10);
  EXPECT_FLOAT_EQ(g.hsp.mm, 6.0f);
  EXPECT_EQ(g.hsp.gap, 0);
  EXPECT_FLOAT_EQ(g.hsp.pci, 40.0f);
  std::string sixteen;
  for (int s = 0; s < 16; s++) sixteen += kWarning;
  EXPECT_EQ(g.err, sixteen);
  EXPECT_EQ(kWarning.size(), 99u);
}

// Hand-worked cases for the order of the traceback's tests.
TEST(PairwiseGapped, TracebackPrefersDiagonalThenSkippedTargetThenSkippedQuery) {
  struct case_t {
    const char *q, *t;
    int pen;
    int32_t qstart, qend, tstart, tend;
    float mm;
    int gap;
    float pci;
    size_t steps;
  } cases[] = {
      // At (2,3) the diagonal match and a skipped target position both explain the
      // score; the diagonal wins and the walk stops on the 0 it enters.
      {"ACGT", "ACCGT", 1, 2, 4, 3, 5, 0.0f, 0, 100.0f, 3},
      // With a free gap, (2,3) is explained by (2,2) and by (1,3): the target
      // position is skipped twice before the T-T match.
      {"ATC", "TAACG", 0, 2, 3, 1, 4, 0.0f, 2, 0.0f, 4},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::string(c.q) + " / " + c.t);
    gapped_run_t g = RunGapped(c.q, c.t, c.pen);
    ASSERT_EQ(g.result, 1);
    EXPECT_EQ(g.hsp.qstart, c.qstart);
    EXPECT_EQ(g.hsp.qend, c.qend);
    EXPECT_EQ(g.hsp.tstart, c.tstart);
    EXPECT_EQ(g.hsp.tend, c.tend);
    EXPECT_EQ(g.hsp.len, c.qend - c.qstart + 1);
    EXPECT_FLOAT_EQ(g.hsp.mm, c.mm);
    EXPECT_EQ(g.hsp.gap, c.gap);
    EXPECT_FLOAT_EQ(g.hsp.pci, c.pci);
    EXPECT_EQ(CountOf(g.err, kWarning), c.steps);
  }
}

// Rows 1 and 2 share their storage, so filling row 2 overwrites the best cell (1,1)
// before the traceback reads it: the walk finds a score nothing explains.
TEST(PairwiseGappedDeathTest, InconsistentMatrixEndsWithStatus1) {
  EXPECT_EXIT(
      {
        int16_t **mat;
        MallocMatrixOfShort(&mat, 3, 3);
        mat[2] = mat[1];
        hsp_t h;
        InitHsp(&h);
        PairwiseMatchGapped("AC", "AC", &h, 1, mat);
      },
      testing::ExitedWithCode(1), "PairwiseMatchGapped PB 1,1 = 0");
}

// The 16-bit aligners refuse what their cells cannot hold, without touching the
// matrix (here 2 x 2, far too small: any use would run past it).
TEST(PairwiseAligners, SequencesOverTheSixteenBitLimitAreRefused) {
  const std::string longest(ALIGN_MAX_SEQ_LEN, 'A'), over(ALIGN_MAX_SEQ_LEN + 1, 'A');
  for (int query_side = 0; query_side < 2; query_side++) {
    SCOPED_TRACE(query_side ? "long query" : "long target");
    const std::string &q = query_side ? over : std::string("A");
    const std::string &t = query_side ? std::string("A") : over;
    int16_t **mat;
    MallocMatrixOfShort(&mat, 2, 2);
    for (int r = 0; r < 2; r++) mat[r][0] = mat[r][1] = 77;
    hsp_t h = Sentinel();
    EXPECT_EQ(PairwiseMatchUngapped(q.c_str(), t.c_str(), &h, mat), 0);
    ExpectEmptyRecord(h, 111);
    gapped_run_t g = RunGapped(q, t, 1, mat);
    EXPECT_EQ(g.result, 0);
    ExpectEmptyRecord(g.hsp, 111);
    for (int r = 0; r < 2; r++) EXPECT_TRUE(mat[r][0] == 77 && mat[r][1] == 77);
    FreeMatrixOfShort(mat, 2);

    // One character less is still accepted.
    const std::string &q2 = query_side ? longest : std::string("A");
    const std::string &t2 = query_side ? std::string("A") : longest;
    h = Sentinel();
    EXPECT_EQ(PairwiseMatchUngapped(q2.c_str(), t2.c_str(), &h, nullptr), 1);
    EXPECT_EQ(h.qend, 1);
    EXPECT_EQ(h.tend, 1);
    EXPECT_EQ(RunGapped(q2, t2, 1).result, 1);
  }
}

TEST(PairwiseMatrices, AllocateTheAskedShape) {
  int16_t **s;
  MallocMatrixOfShort(&s, 4, 7);
  float **f;
  MallocMatrixOfFloat(&f, 4, 7);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 7; c++) {
      s[r][c] = (int16_t)(r * 7 + c);
      f[r][c] = 0.5f * (float)(r * 7 + c);
    }
  EXPECT_EQ(s[3][6], 27);
  EXPECT_FLOAT_EQ(f[3][6], 13.5f);
  FreeMatrixOfShort(s, 4);
  free(f[2]);  // a row released early is skipped
  f[2] = nullptr;
  FreeMatrixOfFloat(f, 4);
}

TEST(PairwisePrint, MatrixLayout) {
  int16_t **mat;
  MallocMatrixOfShort(&mat, 3, 2);
  hsp_t h;
  InitHsp(&h);
  ASSERT_EQ(PairwiseMatchUngapped("AC", "A", &h, mat), 1);
  testing::internal::CaptureStderr();
  PrintMat(mat, "AC", "A");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "      0   1A\n"
            "  0    0   0\n"
            "  1A   0   1\n"
            "  2C   0  -1\n");
  FreeMatrixOfShort(mat, 3);
}

TEST(PairwisePrint, HspLine) {
  hsp_t h = Sentinel();
  h.mm = 1.5f;
  h.gap = 2;
  h.pci = 87.5f;
  h.qstart = 3;
  h.qend = 10;
  h.tstart = 4;
  h.tend = 12;
  h.len = 8;
  h.strand = '+';
  testing::internal::CaptureStderr();
  PrintHsp(&h);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mm=1.50, gap=2, pci=87.50, qstart=3, qend=10, tstart=4, tend=12 len=8 strand=+\n");
}

TEST(PairwiseHsp, InitKeepsQueryStartAndNames) {
  hsp_t h = Sentinel();
  InitHsp(&h);
  ExpectEmptyRecord(h, 111);
  EXPECT_STREQ(h.qname, "oldq");
  EXPECT_STREQ(h.tname, "oldt");
}

TEST(PairwiseAALN, QueryFirstFlagChoosesTheSides) {
  const char *line = "r1 10 20 r2 5 15 + 0.95 3 50";
  hsp_t h = Sentinel();
  ParseAALNLine(line, 1, &h);
  EXPECT_STREQ(h.qname, "r1");
  EXPECT_EQ(h.qstart, 10);
  EXPECT_EQ(h.qend, 20);
  EXPECT_STREQ(h.tname, "r2");
  EXPECT_EQ(h.tstart, 5);
  EXPECT_EQ(h.tend, 15);
  EXPECT_FLOAT_EQ(h.pci, 95.0f);
  EXPECT_FLOAT_EQ(h.mm, 3.0f);
  EXPECT_FLOAT_EQ(h.score, 50.0f);
  EXPECT_EQ(h.len, 11);
  EXPECT_EQ(h.strand, '+');
  EXPECT_DOUBLE_EQ(h.evalue, 0.0);
  EXPECT_EQ(h.gap, 0);

  for (int flag : {0, 2, -1}) {
    SCOPED_TRACE(flag);
    hsp_t s = Sentinel();
    ParseAALNLine(line, flag, &s);
    EXPECT_STREQ(s.tname, "r1");
    EXPECT_EQ(s.tstart, 10);
    EXPECT_EQ(s.tend, 20);
    EXPECT_STREQ(s.qname, "r2");
    EXPECT_EQ(s.qstart, 5);
    EXPECT_EQ(s.qend, 15);
    EXPECT_EQ(s.len, 11);
  }
}

TEST(PairwiseAALN, MissingFieldsKeepTheRecordsValues) {
  hsp_t h = Sentinel();
  ParseAALNLine("r7 40", 1, &h);
  EXPECT_STREQ(h.qname, "r7");
  EXPECT_EQ(h.qstart, 40);
  EXPECT_EQ(h.qend, 112);
  EXPECT_STREQ(h.tname, "oldt");
  EXPECT_EQ(h.tstart, 113);
  EXPECT_EQ(h.tend, 114);
  EXPECT_FLOAT_EQ(h.pci, -9.0f);
  EXPECT_FLOAT_EQ(h.mm, -5.0f);
  EXPECT_FLOAT_EQ(h.score, 8.5f);
  EXPECT_EQ(h.len, 112 - 40 + 1);
  EXPECT_DOUBLE_EQ(h.evalue, 0.0);
  EXPECT_EQ(h.gap, 0);
  EXPECT_EQ(h.strand, '+');

  h = Sentinel();
  ParseAALNLine("", 1, &h);
  EXPECT_STREQ(h.qname, "oldq");
  EXPECT_EQ(h.qstart, 111);
  EXPECT_EQ(h.len, 2);
}

TEST(PairwiseAALN, LongNamesAreCutAndTheLineStillReads) {
  const std::string longname(150, 'x');
  const std::string line = longname + " 1 9 " + longname + "y 2 8 - 0.5 1 2";
  hsp_t h = Sentinel();
  ParseAALNLine(line.c_str(), 1, &h);
  EXPECT_EQ(std::string(h.qname), std::string(99, 'x'));
  EXPECT_EQ(std::string(h.tname), std::string(99, 'x'));
  EXPECT_EQ(h.qend, 9);
  EXPECT_EQ(h.tstart, 2);
  EXPECT_EQ(h.tend, 8);
  EXPECT_FLOAT_EQ(h.pci, 50.0f);
  EXPECT_FLOAT_EQ(h.score, 2.0f);
}

TEST(PairwiseRevComp, ComplementsBasesAndKeepsOtherBytes) {
  const char *cases[][2] = {
      {"ACGTN", "NACGT"}, {"acgtn", "nACGT"}, {"", ""}, {"A-c.X", "X.G-T"}, {"GGGa", "TCCC"}};
  for (auto &c : cases) {
    char *rc = RevCompSeq(c[0]);
    EXPECT_STREQ(rc, c[1]) << "input " << c[0];
    free(rc);
  }
}
