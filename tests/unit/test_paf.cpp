// minimap2's PAF: the line scan, the look of a PAF line, and the FALCON lines a
// record stands for. The expected FALCON lines are worked out by hand from the
// rules and read with the FALCON scan, so that a converted line must equal the
// line FALCON would print, as the filter reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ovlfile.h"
#include "paf.h"

namespace {

// Scans a PAF line held in a string (its terminating zero follows the line).
int Scan(const std::string &line, pafrecord_t *r, const char **why) {
  return ScanPafLine(line.c_str(), line.size(), r, why);
}

// A FALCON line as the filter reads it (the text must be kept alive by the caller).
ovlline_t Falcon(const std::string &text) {
  ovlline_t o;
  const char *why = "";
  EXPECT_EQ(ScanOverlapLine(text.c_str(), text.size(), &o, &why), OVL_OK) << text << ": " << why;
  return o;
}

std::string Show(const ovlline_t &o) {
  char buf[256];
  snprintf(buf, sizeof buf, "%d %d %d %.9g %d %d %d %d %d %d %d %d %.*s pci=%d", o.qid, o.tid,
           o.score, static_cast<double>(o.identity), o.qstrand, o.qstart, o.qend, o.qlen,
           o.tstrand, o.tstart, o.tend, o.tlen, static_cast<int>(o.typelen), o.type, o.pci);
  return buf;
}

struct conversion_case_t {
  const char *what;
  const char *paf;
  int32_t endslack;
  std::vector<std::string> lines;  // FALCON lines, query read 1, target read 2
  int internal;
};

// Geometry of each case, worked out by hand (slack N = 100 unless said otherwise):
const conversion_case_t kConversions[] = {
    // Dovetail, nothing to extend; 100 x 3900 / 4000 = 97.50.
    {"plus dovetail", "q\t10000\t6000\t10000\t+\tt\t8000\t0\t4000\t3900\t4000\t60", 100,
     {"1 2 -4000 97.50 0 6000 10000 10000 0 0 4000 8000 overlap",
      "2 1 -4000 97.50 0 0 4000 8000 0 6000 10000 10000 overlap"},
     0},
    // Left side (5950, 30): m = 30, query 5920 stays, target 0. Right side (50, 3950):
    // m = 50, query 0, target 3900 stays. NM 40 over spans 4000 + 4020: 99.0025.
    {"plus slack both sides, NM",
     "q\t10000\t5950\t9950\t+\tt\t8000\t30\t4050\t3990\t4100\t60\ttp:A:P\tNM:i:40\tcm:i:300", 100,
     {"1 2 -4100 99.00 0 5920 10000 10000 0 0 4100 8000 overlap",
      "2 1 -4080 99.00 0 0 4100 8000 0 5920 10000 10000 overlap"},
     0},
    // Minus strand: the query's left (60) faces the target's right (20): m = 20, both
    // shrink, 40 <= 100 becomes 0. The query's right (3900) faces the target's left
    // (2000): m = 2000 > 100, nothing changes. (Sides taken as for "+", the target's
    // start would move to 1940.) 100 x 4800 / 5000 = 96.00.
    {"minus strand sides swapped", "q\t9000\t60\t5100\t-\tt\t7000\t2000\t6980\t4800\t5000\t60", 100,
     {"1 2 -5000 96.00 0 0 5100 9000 1 2000 7000 7000 overlap",
      "2 1 -5100 96.00 0 2000 7000 7000 1 0 5100 9000 overlap"},
     0},
    // m = 100 <= 100: query left 0, target left 101 > 100 stays. The query is covered
    // whole, the target is not. 100 x 8800 / 9000 = 97.777...
    {"slack boundary 100 shrinks", "q\t10000\t100\t10000\t+\tt\t9000\t201\t9000\t8800\t9000\t60", 100,
     {"1 2 -8899 97.78 0 0 10000 10000 0 101 9000 9000 contained",
      "2 1 -10000 97.78 0 101 9000 9000 0 0 10000 10000 contains"},
     0},
    // m = 101 > 100: nothing moves.
    {"slack boundary 101 stays", "q\t10000\t101\t10000\t+\tt\t9000\t300\t9000\t8800\t9000\t60", 100,
     {"1 2 -8700 97.78 0 101 10000 10000 0 300 9000 9000 overlap",
      "2 1 -9899 97.78 0 300 9000 9000 0 101 10000 10000 overlap"},
     0},
    // (50, 150): m = 50, the target keeps 100 <= 100, which becomes 0.
    {"remainder 100 becomes 0", "q\t6000\t50\t6000\t+\tt\t7000\t150\t4000\t3900\t4000\t60", 100,
     {"1 2 -4000 97.50 0 0 6000 6000 0 0 4000 7000 contained",
      "2 1 -6000 97.50 0 0 4000 7000 0 0 6000 6000 contains"},
     0},
    // The same with no slack: the target reaches neither of its ends.
    {"no slack, internal on the target", "q\t6000\t50\t6000\t+\tt\t7000\t150\t4000\t3900\t4000\t60", 0,
     {"1 2 -3850 97.50 0 50 6000 6000 0 150 4000 7000 overlap"},
     1},
    // The query covered whole after the slack (left m = 50, right m = 40), the target
    // not: the container's line reaches neither of its ends.
    {"contained, container internal", "q\t5000\t50\t4960\t+\tt\t9000\t1000\t5910\t4900\t4910\t60", 100,
     {"1 2 -5000 99.80 0 0 5000 5000 0 950 5950 9000 contained"},
     1},
    // The target covered whole, the query internal.
    {"contains, query internal", "q\t10000\t2000\t7000\t+\tt\t5000\t0\t5000\t4950\t5000\t60", 100,
     {"2 1 -5000 99.00 0 0 5000 5000 0 2000 7000 10000 contained"},
     1},
    // Both covered whole, equal lengths: a plain overlap; minus strand.
    {"both whole, same length", "q\t5000\t0\t5000\t-\tt\t5000\t0\t5000\t4950\t5000\t60", 100,
     {"1 2 -5000 99.00 0 0 5000 5000 1 0 5000 5000 overlap",
      "2 1 -5000 99.00 0 0 5000 5000 1 0 5000 5000 overlap"},
     0},
    // Both covered whole, the query longer: it contains the target.
    {"both whole, query longer", "q\t5000\t0\t5000\t+\tt\t4990\t0\t4990\t4950\t5000\t60", 100,
     {"1 2 -4990 99.00 0 0 5000 5000 0 0 4990 4990 contains",
      "2 1 -5000 99.00 0 0 4990 4990 0 0 5000 5000 contained"},
     0},
    // Both internal: nothing made.
    {"internal match", "q\t10000\t3000\t6000\t+\tt\t10000\t3000\t6000\t2900\t3000\t60", 100, {}, 2},
    // Identities. 100 x 7850 / 8000 = 98.125 exactly: printf rounds the tie to even.
    {"tie to even down", "q\t10000\t6000\t10000\t+\tt\t8000\t0\t4000\t7850\t8000\t60", 100,
     {"1 2 -4000 98.12 0 6000 10000 10000 0 0 4000 8000 overlap",
      "2 1 -4000 98.12 0 0 4000 8000 0 6000 10000 10000 overlap"},
     0},
    {"tie to even up", "q\t10000\t6000\t10000\t+\tt\t8000\t0\t4000\t7870\t8000\t60", 100,
     {"1 2 -4000 98.38 0 6000 10000 10000 0 0 4000 8000 overlap",
      "2 1 -4000 98.38 0 0 4000 8000 0 6000 10000 10000 overlap"},
     0},
    // 99.145 and 99.995 are no ties in binary: the double of 99.145 lies below it,
    // the double of 99.995 above it.
    {"binary below .xx5", "q\t10000\t6000\t10000\t+\tt\t8000\t0\t4000\t19829\t20000\t60", 100,
     {"1 2 -4000 99.14 0 6000 10000 10000 0 0 4000 8000 overlap",
      "2 1 -4000 99.14 0 0 4000 8000 0 6000 10000 10000 overlap"},
     0},
    {"binary above .xx5", "q\t10000\t6000\t10000\t+\tt\t8000\t0\t4000\t99995\t100000\t60", 100,
     {"1 2 -4000 100.00 0 6000 10000 10000 0 0 4000 8000 overlap",
      "2 1 -4000 100.00 0 0 4000 8000 0 6000 10000 10000 overlap"},
     0},
    // NM 15 over spans 800 + 800: 100 - 1.875 = 98.125, a tie; matches ignored.
    {"NM tie", "q\t10000\t9200\t10000\t+\tt\t8000\t0\t800\t1\t900\t60\tNM:i:15", 100,
     {"1 2 -800 98.12 0 9200 10000 10000 0 0 800 8000 overlap",
      "2 1 -800 98.12 0 0 800 8000 0 9200 10000 10000 overlap"},
     0},
    // NM 5000 over 4000 bases: 100 - 250 < 0, clamped to 0.
    {"NM clamp", "q\t10000\t8000\t10000\t+\tt\t8000\t0\t2000\t1900\t2000\t60\tNM:i:5000", 100,
     {"1 2 -2000 0.00 0 8000 10000 10000 0 0 2000 8000 overlap",
      "2 1 -2000 0.00 0 0 2000 8000 0 8000 10000 10000 overlap"},
     0},
    // The first NM:i: tag counts: 100 - 200 x 8 / 4000 = 99.60.
    {"first NM tag", "q\t10000\t8000\t10000\t+\tt\t8000\t0\t2000\t1\t2000\t60\tNM:i:8\tNM:i:900", 100,
     {"1 2 -2000 99.60 0 8000 10000 10000 0 0 2000 8000 overlap",
      "2 1 -2000 99.60 0 0 2000 8000 0 8000 10000 10000 overlap"},
     0},
    // No aligned column: identity 0.
    {"block length 0", "q\t10000\t8000\t10000\t+\tt\t8000\t0\t2000\t0\t0\t60", 100,
     {"1 2 -2000 0.00 0 8000 10000 10000 0 0 2000 8000 overlap",
      "2 1 -2000 0.00 0 0 2000 8000 0 8000 10000 10000 overlap"},
     0},
};

TEST(PafRecordToLines, TableOfRecords) {
  for (const conversion_case_t &c : kConversions) {
    SCOPED_TRACE(c.what);
    std::string line = c.paf;
    pafrecord_t r;
    const char *why = "";
    ASSERT_EQ(Scan(line, &r, &why), PAF_OK) << why;
    paflines_t got;
    PafRecordToLines(r, 1, 2, c.endslack, &got);
    EXPECT_FALSE(got.self);
    EXPECT_EQ(got.internal, c.internal);
    ASSERT_EQ(got.count, static_cast<int>(c.lines.size()));
    for (int i = 0; i < got.count; i++) {
      ovlline_t want = Falcon(c.lines[static_cast<size_t>(i)]);
      EXPECT_EQ(Show(got.line[i]), Show(want)) << "line " << i;
      // The identity as a float, bit for bit.
      EXPECT_EQ(memcmp(&got.line[i].identity, &want.identity, sizeof(float)), 0);
    }
  }
}

TEST(PafRecordToLines, ARecordOfOneReadWithItselfMakesNothing) {
  std::string line = "r\t10000\t0\t10000\t+\tr\t10000\t0\t10000\t10000\t10000\t60";
  pafrecord_t r;
  const char *why;
  ASSERT_EQ(Scan(line, &r, &why), PAF_OK);
  paflines_t got;
  PafRecordToLines(r, 7, 7, 100, &got);
  EXPECT_TRUE(got.self);
  EXPECT_EQ(got.count, 0);
  EXPECT_EQ(got.internal, 0);
  // Two reads of the same name numbered apart are two reads.
  PafRecordToLines(r, 7, 8, 100, &got);
  EXPECT_FALSE(got.self);
  EXPECT_EQ(got.count, 2);
}

// Every identity of 0.00 to 100.00 reads back as FALCON's reader reads the printed
// value: float and pci.
TEST(PafIdentity, EveryHundredthAsTheFalconReaderReadsIt) {
  pafrecord_t r = {};
  r.qlen = r.tlen = 100;
  r.qend = r.tend = 100;
  r.nm = -1;
  r.blocklen = 10000;
  for (int h = 0; h <= 10000; h++) {
    r.matches = h;
    pafidentity_t id = PafIdentity(r);
    char text[128];
    snprintf(text, sizeof text, "1 2 -100 %5.2f 0 0 100 100 0 0 100 100 overlap", h / 100.0);
    ovlline_t o = Falcon(text);
    ASSERT_EQ(memcmp(&id.identity, &o.identity, sizeof(float)), 0) << text;
    ASSERT_EQ(id.pci, o.pci) << text;
  }
}

// Random records against the rule computed the plain way: the formula in double,
// clamped, printed with "%5.2f" and read back by the FALCON scan.
TEST(PafIdentity, RandomRecordsAgreeWithPrintf) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 200000; i++) {
    pafrecord_t r = {};
    r.qlen = r.tlen = 1000000;
    r.qstart = static_cast<int32_t>(rng() % 1000);
    r.qend = r.qstart + static_cast<int32_t>(rng() % 50000);
    r.tstart = static_cast<int32_t>(rng() % 1000);
    r.tend = r.tstart + static_cast<int32_t>(rng() % 50000);
    r.blocklen = static_cast<int64_t>(rng() % 60000);
    r.matches = r.blocklen == 0 ? 0 : static_cast<int64_t>(rng() % static_cast<uint64_t>(r.blocklen + 1));
    // Small denominators make exact ties common.
    if (i % 3 == 0) {
      r.blocklen = static_cast<int64_t>(1 + rng() % 64) * 8;
      r.matches = static_cast<int64_t>(rng() % static_cast<uint64_t>(r.blocklen + 1));
    }
    r.nm = i % 2 == 0 ? -1 : static_cast<int64_t>(rng() % 3000);
    double d = 0.0;
    int64_t spans = (r.qend - r.qstart) + (r.tend - r.tstart);
    if (r.nm >= 0) {
      if (spans > 0) d = 100.0 - 200.0 * static_cast<double>(r.nm) / static_cast<double>(spans);
    } else if (r.blocklen > 0) {
      d = 100.0 * static_cast<double>(r.matches) / static_cast<double>(r.blocklen);
    }
    if (d < 0) d = 0;
    char text[128];
    snprintf(text, sizeof text, "1 2 -100 %5.2f 0 0 100 100 0 0 100 100 overlap", d);
    ovlline_t o = Falcon(text);
    pafidentity_t id = PafIdentity(r);
    ASSERT_EQ(memcmp(&id.identity, &o.identity, sizeof(float)), 0)
        << text << " nm " << r.nm << " matches " << r.matches << " block " << r.blocklen;
    ASSERT_EQ(id.pci, o.pci) << text;
  }
}

TEST(ScanPafLine, FieldsAndTags) {
  std::string line =
      "m64011_190830_220126/1234/ccs\t15000\t0\t9000\t-\tread two\t12000\t3000\t12000\t8800\t9100\t"
      "255\ttp:A:P\tcm:i:700\tNM:i:0012\tdv:f:0.01";
  pafrecord_t r;
  const char *why = "";
  ASSERT_EQ(Scan(line, &r, &why), PAF_OK) << why;
  EXPECT_EQ(std::string(r.qname, r.qnamelen), "m64011_190830_220126/1234/ccs");
  EXPECT_EQ(std::string(r.tname, r.tnamelen), "read two");
  EXPECT_EQ(r.qlen, 15000);
  EXPECT_EQ(r.qstart, 0);
  EXPECT_EQ(r.qend, 9000);
  EXPECT_EQ(r.strand, '-');
  EXPECT_EQ(r.tlen, 12000);
  EXPECT_EQ(r.tstart, 3000);
  EXPECT_EQ(r.tend, 12000);
  EXPECT_EQ(r.matches, 8800);
  EXPECT_EQ(r.blocklen, 9100);
  EXPECT_EQ(r.mapq, 255);
  EXPECT_EQ(r.nm, 12);

  // Twelve fields, no tag; lengths at the 32-bit limit.
  line = "a\t2147483647\t0\t2147483647\t+\tb\t2147483647\t0\t2147483647\t5\t5\t0";
  ASSERT_EQ(Scan(line, &r, &why), PAF_OK) << why;
  EXPECT_EQ(r.nm, -1);
  EXPECT_EQ(r.qend, 2147483647);
  // A field that only looks like the tag.
  line = "a\t10\t0\t10\t+\tb\t10\t0\t10\t5\t5\t0\txNM:i:3\tNM:Z:4";
  ASSERT_EQ(Scan(line, &r, &why), PAF_OK) << why;
  EXPECT_EQ(r.nm, -1);

  for (const char *blank : {"", " ", "\t\t", " \r"}) {
    std::string b = blank;
    EXPECT_EQ(Scan(b, &r, &why), PAF_BLANK) << "[" << blank << "]";
  }
}

TEST(ScanPafLine, MalformedLinesSayWhy) {
  struct {
    const char *line;
    const char *why;
  } cases[] = {
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50", "field 12 (mapping quality) is missing: fewer than 12"},
      {"a\t100", "field 3 (query start) is missing"},
      {"a", "field 2 (query length) is missing"},
      {"1 2 -100 99.0 0 0 100 100 0 0 100 100 overlap", "field 2 (query length) is missing"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t", "field 12 (mapping quality) is not a number"},
      {"\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60", "field 1 (query name) is empty"},
      {"a\t100\t0\t50\t+\t\t100\t0\t50\t40\t50\t60", "field 6 (target name) is empty"},
      {"a\t1x0\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60", "field 2 (query length) is not a number"},
      {"a\t100\t-1\t50\t+\tb\t100\t0\t50\t40\t50\t60", "field 3 (query start) is not a number"},
      {"a\t100\t0\t50 \t+\tb\t100\t0\t50\t40\t50\t60", "field 4 (query end) is not a number"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t4.5\t50\t60", "field 10 (matching bases) is not a number"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t6e1", "field 12 (mapping quality) is not a number"},
      {"a\t2147483648\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60", "field 2 (query length) is out of range"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t1234567890123456789\t60", "field 11 (block length) is out of range"},
      {"a\t100\t0\t50\t*\tb\t100\t0\t50\t40\t50\t60", "field 5 (strand) is neither + nor -"},
      {"a\t100\t0\t50\t+-\tb\t100\t0\t50\t40\t50\t60", "field 5 (strand) is neither + nor -"},
      {"a\t100\t0\t50\t\tb\t100\t0\t50\t40\t50\t60", "field 5 (strand) is neither + nor -"},
      {"a\t100\t60\t50\t+\tb\t100\t0\t50\t40\t50\t60", "the query start (field 3) is after the query end (field 4)"},
      {"a\t100\t0\t101\t+\tb\t100\t0\t50\t40\t50\t60", "the query end (field 4) is beyond the query length (field 2)"},
      {"a\t100\t0\t50\t+\tb\t100\t51\t50\t40\t50\t60", "the target start (field 8) is after the target end (field 9)"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t101\t40\t50\t60", "the target end (field 9) is beyond the target length (field 7)"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t51\t50\t60", "the matching bases (field 10) outnumber the block length (field 11)"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60\tNM:i:x", "the NM:i: tag is not a number"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60\tNM:i:", "the NM:i: tag is not a number"},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60\tNM:i:-2", "the NM:i: tag is not a number"},
  };
  for (const auto &c : cases) {
    std::string line = c.line;
    pafrecord_t r;
    const char *why = "";
    EXPECT_EQ(Scan(line, &r, &why), PAF_BAD) << c.line;
    EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.line << ": " << why;
  }
}

TEST(IsPafLine, TheLookOfPaf) {
  struct {
    const char *line;
    bool paf;
  } cases[] = {
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60", true},
      {"a\t100\t0\t50\t-\tb\t100\t0\t50\t40\t50\t60\ttp:A:P", true},
      // Types only: the relations between fields are the scan's to check.
      {"a\t100\t60\t50\t+\tb\t100\t0\t500\t400\t50\t60", true},
      {"a b\t99999999999\t0\t50\t+\tb\t100\t0\t50\t40\t50\t255", true},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50", false},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t", false},
      {"\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60", false},
      {"a\t100\t0\t50\t*\tb\t100\t0\t50\t40\t50\t60", false},
      {"a\t100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t6.0", false},
      {"a\t-100\t0\t50\t+\tb\t100\t0\t50\t40\t50\t60", false},
      {"000000000 000000065 -4939 97.99 0 0 4912 7818 1 0 4939 5897 overlap", false},
      {"0\t65\t-4939\t97.99\t0\t0\t4912\t7818\t1\t0\t4939\t5897\toverlap", false},
      {"", false},
      {"---", false},
  };
  for (const auto &c : cases) EXPECT_EQ(IsPafLine(c.line, strlen(c.line)), c.paf) << c.line;
}

TEST(PafReadLengthAgrees, OneLengthPerRead) {
  int32_t known = -1;
  const char *why = "";
  EXPECT_TRUE(PafReadLengthAgrees(&known, 5000, true, &why));
  EXPECT_EQ(known, 5000);
  EXPECT_TRUE(PafReadLengthAgrees(&known, 5000, false, &why));
  EXPECT_FALSE(PafReadLengthAgrees(&known, 5001, false, &why));
  EXPECT_NE(std::string(why).find("field 7 (target length)"), std::string::npos) << why;
  EXPECT_FALSE(PafReadLengthAgrees(&known, 4999, true, &why));
  EXPECT_NE(std::string(why).find("field 2 (query length)"), std::string::npos) << why;
  EXPECT_EQ(known, 5000);
  int32_t empty = -1;
  EXPECT_TRUE(PafReadLengthAgrees(&empty, 0, true, &why));
  EXPECT_FALSE(PafReadLengthAgrees(&empty, 1, true, &why));
}

}  // namespace
