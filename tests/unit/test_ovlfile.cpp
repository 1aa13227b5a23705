// The hand-written overlap line scanner must give the C library's scan results on
// every well-formed line, and refuse what the scan would silently misread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "ovlfile.h"
#include "test_files.h"

namespace {

// Checks the overlap line scanner against the C library: a line goes through sscanf into this
// struct and through ScanOverlapLine into an ovlline_t, and the two are compared field by field. A
// random test does the same for the identity alone, with strtof as its reference. The other tests
// fix expected results by hand, for blank and marker lines, refusals with their exact message, and
// the containment words. The tests share no state, so their order does not matter.
struct scanned_t {
  int qid, tid, score;
  float identity;
  short qstrand;
  int qstart, qend, qlen;
  short tstrand;
  int tstart, tend, tlen;
  char type[112];
};

// The reference: the format the overlap files were always read with.
int ReferenceScan(const std::string &line, scanned_t *s) {
  // The %s has no width, so a line passed here must keep its last word within 111 characters,
  // which with the terminating zero fills type exactly.
  return sscanf(line.c_str(), "%d %d %d %f %hd %d %d %d %hd %d %d %d %s", &s->qid, &s->tid,
                &s->score, &s->identity, &s->qstrand, &s->qstart, &s->qend, &s->qlen, &s->tstrand,
                &s->tstart, &s->tend, &s->tlen, s->type);
}

// A failed ASSERT returns from this helper only, so the caller's loop still tries its remaining
// lines.
void ExpectSameAsReference(const std::string &line) {
  SCOPED_TRACE(line);
  scanned_t ref;
  // All 13 conversions must succeed, since a field that sscanf did not reach would be compared
  // uninitialised.
  ASSERT_EQ(ReferenceScan(line, &ref), 13);
  ovlline_t o;
  const char *why = nullptr;
  ASSERT_EQ(ScanOverlapLine(line.data(), line.size(), &o, &why), OVL_OK) << (why ? why : "");
  EXPECT_EQ(o.qid, ref.qid);
  EXPECT_EQ(o.tid, ref.tid);
  EXPECT_EQ(o.score, ref.score);
  uint32_t a, b;
  // The floats are compared as bit patterns, which tells -0 from 0 and lets no rounding difference
  // pass.
  memcpy(&a, &o.identity, 4);
  memcpy(&b, &ref.identity, 4);
  EXPECT_EQ(a, b) << o.identity << " vs " << ref.identity;
  EXPECT_EQ(o.qstrand, ref.qstrand);
  EXPECT_EQ(o.qstart, ref.qstart);
  EXPECT_EQ(o.qend, ref.qend);
  EXPECT_EQ(o.qlen, ref.qlen);
  EXPECT_EQ(o.tstrand, ref.tstrand);
  EXPECT_EQ(o.tstart, ref.tstart);
  EXPECT_EQ(o.tend, ref.tend);
  EXPECT_EQ(o.tlen, ref.tlen);
  // The scanned word is delimited by typelen, not by a terminating zero: fields may follow it on
  // the line.
  EXPECT_EQ(std::string(o.type, o.typelen), std::string(ref.type));
  // The cast drops the fraction towards zero: 97.25 gives 9725, and 0.000001 gives 0.
  EXPECT_EQ(o.pci, static_cast<short>(ref.identity * 100));
}

TEST(OverlapScanner, AgreesWithTheCLibraryScanOnTrickyLines) {
  const std::string word111(111, 'w');
  const char *lines[] = {
      "000000001 000000002 -400 99.00 0 600 1000 1000 0 0 400 1000 overlap",
      "1\t2  -3   97.005\t0 0 10 10 1 0 5 5 contains\r",
      " \t 7 8 9 99.999999 1 2 3 4 1 2 3 4 contained   ",
      "0000012 0000013 +0005 0000097.50 -0 000 0100 00100 +1 -0 07 08 overlap",
      "-2147483648 2147483647 -2147483648 100 -32768 2147483647 -2147483648 0 32767 1 2 3 x",
      "1 2 3 100.0 0 0 1 1 0 0 1 1 overlap extra fields 4 5 6",
      "1 2 3 97.1 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 97. 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 .5 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 -0.5 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 +97.25 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 9.75e1 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 0x1.8p6 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 99.99999999999999999999 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 97.0000000000000000000000000001 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 0.000001 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 99.995 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 1.00000006 0 0 1 1 0 0 1 1 overlap",
      "1 2 3 0 0 0 1 1 0 0 1 1 overlap",
      "1\v2\f3 98.76 0 0 1 1 0 0 1 1 overlap",
  };
  for (const char *line : lines) ExpectSameAsReference(line);
  ExpectSameAsReference("1 2 3 98 0 0 1 1 0 0 1 1 " + word111);
}

// Random decimals of the shapes identities take (and longer ones): the fast path
// and its fallback must round exactly as strtof does.
TEST(OverlapScanner, RoundsIdentitiesExactlyAsStrtofOnRandomDecimals) {
  // The fixed seed starts the generator from the same state on each run, so a failure can be met
  // again.
  std::mt19937_64 rng(20261215);
  char text[64];
  for (int k = 0; k < 200000; k++) {
    // Integer parts 0..327 (pci must fit 16 bits), sometimes with leading zeros.
    int fracdigits = static_cast<int>(rng() % 12);
    std::string s = (rng() % 8 == 0) ? "-" : "";
    s += std::string(rng() % 3 == 0 ? rng() % 4 : 0, '0') + std::to_string(rng() % 328);
    // Without fraction digits, about one number in four still ends in a bare point, as in "97.".
    if (fracdigits > 0 || rng() % 4 == 0) s += '.';
    for (int i = 0; i < fracdigits; i++) s += static_cast<char>('0' + rng() % 10);
    // The longest number has 19 characters (sign, three zeros, three digits, point, eleven
    // digits), making a line of 53, so text never truncates it.
    snprintf(text, sizeof text, "5 6 7 %s 0 0 10 10 0 0 10 10 overlap", s.c_str());
    ovlline_t o;
    const char *why;
    std::string line = text;
    int rc = ScanOverlapLine(line.data(), line.size(), &o, &why);
    // Only a refusal for range of a value of at least 327.67 is skipped; any other refusal fails
    // at the ASSERT below. The result is tested first because why has no initial value here.
    if (rc == OVL_BAD && strcmp(why, "field 4 (identity) is out of range") == 0 &&
        fabs(strtod(s.c_str(), nullptr)) >= 327.67)
      continue;
    ASSERT_EQ(rc, OVL_OK) << line;
    // Converting straight to float matters: going through strtod would round twice and could
    // differ in the last bit.
    float expected = strtof(s.c_str(), nullptr);
    uint32_t a, b;
    memcpy(&a, &o.identity, 4);
    memcpy(&b, &expected, 4);
    ASSERT_EQ(a, b) << s;
  }
}

// Trailing blanks are allowed after the three dashes, but a leading blank, a fourth dash or a
// further word makes the line malformed.
TEST(OverlapScanner, ClassifiesBlankAndMarkerLines) {
  struct {
    const char *line;
    int expected;
  } cases[] = {
      {"", OVL_BLANK},       {"   \t\r", OVL_BLANK}, {"---", OVL_MARKER},
      {"--- \t\r", OVL_MARKER}, {"--- x", OVL_BAD},   {" ---", OVL_BAD},
      {"----", OVL_BAD},
  };
  for (const auto &c : cases) {
    ovlline_t o;
    const char *why;
    EXPECT_EQ(ScanOverlapLine(c.line, strlen(c.line), &o, &why), c.expected) << c.line;
  }
}

TEST(OverlapScanner, RefusesMalformedLinesWithTheFaultyField) {
  const std::string word112(112, 'w');
  struct {
    std::string line;
    const char *why;
  } cases[] = {
      {"1 2 3", "field 4 (identity) is missing"},
      {"1 2 3 99.5 0 0 10 10 0 0 10 10", "field 13 (type word) is missing"},
      {"1 2 3 abc 0 0 10 10 0 0 10 10 overlap", "field 4 (identity) is not a number"},
      {"1 2 3 99.5x 0 0 10 10 0 0 10 10 overlap", "field 4 (identity) is not a number"},
      {"1 2 3 99,5 0 0 10 10 0 0 10 10 overlap", "field 4 (identity) is not a number"},
      {"1 2 3 inf 0 0 10 10 0 0 10 10 overlap", "field 4 (identity) is out of range"},
      {"1 2 3 nan 0 0 10 10 0 0 10 10 overlap", "field 4 (identity) is out of range"},
      {"1 2 3 1e40 0 0 10 10 0 0 10 10 overlap", "field 4 (identity) is out of range"},
      // identity x 100 must fit the 16-bit pci
      {"1 2 3 327.68 0 0 10 10 0 0 10 10 overlap", "field 4 (identity) is out of range"},
      {"1 2147483648 3 99 0 0 10 10 0 0 10 10 overlap", "field 2 (target identifier) is out of range"},
      {"1 2 3 99 32768 0 10 10 0 0 10 10 overlap", "field 5 (query strand) is out of range"},
      {"1 2 3 99 0 0 10 10 -32769 0 10 10 overlap", "field 9 (target strand) is out of range"},
      {"1 2 3 99 0 1.5 10 10 0 0 10 10 overlap", "field 6 (query start) is not a number"},
      {"1 2 3 99 0 0 10 12abc 0 0 10 10 overlap", "field 8 (query length) is not a number"},
      {"1 2 3 99 0 0 10 10 0 0 10 - overlap", "field 12 (target length) is not a number"},
      {"1 2 3 99 0 0 10 10 0 0 10 10 " + word112, "field 13 (type word) is longer than 111 characters"},
  };
  for (const auto &c : cases) {
    ovlline_t o;
    // Starting from null makes a refusal that sets no reason show up as a mismatch in
    // EXPECT_STREQ.
    const char *why = nullptr;
    EXPECT_EQ(ScanOverlapLine(c.line.data(), c.line.size(), &o, &why), OVL_BAD) << c.line;
    EXPECT_STREQ(why, c.why) << c.line;
  }
  // The largest identity that fits: 327.67 gives pci 32767.
  ovlline_t o;
  const char *why;
  std::string ok = "1 2 3 327.67 0 0 10 10 0 0 10 10 overlap";
  ASSERT_EQ(ScanOverlapLine(ok.data(), ok.size(), &o, &why), OVL_OK);
  // This also guards the truncation: a product slightly below 32767 would give 32766.
  EXPECT_EQ(o.pci, 32767);
}

// The word counts when it holds "contain" in lower case at any position, so "xcontainy" passes
// while "Contains" and the shorter "contai" do not.
TEST(OverlapScanner, RecognisesContainmentWords) {
  const char *words[] = {"contains", "contained", "xcontainy", "overlap", "Contains", "contai"};
  // Paired with words by index; the loop bound of 6 must change along with both arrays.
  const bool expected[] = {true, true, true, false, false, false};
  for (int i = 0; i < 6; i++) {
    std::string line = std::string("1 2 3 99 0 0 10 10 0 0 10 10 ") + words[i];
    ovlline_t o;
    const char *why;
    ASSERT_EQ(ScanOverlapLine(line.data(), line.size(), &o, &why), OVL_OK);
    EXPECT_EQ(IsContainmentType(&o), expected[i]) << words[i];
  }
}

}  // namespace
