// Loading overlap files into the read table, and writing back the lines that the
// table still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "overlap_reader.h"
#include "overlap_writer.h"
#include "readtable.h"
#include "test_files.h"

namespace {

struct table_t {
  seqovl_t *t;
  UT_array **regions;
  uint32_t max;
  explicit table_t(uint32_t m) : max(m) { NewReadTable(m, &t, &regions); }
  const ovlwith_t &At(uint32_t id, bool right, unsigned i) const {
    return OvlData(right ? t[id].ovl3 : t[id].ovl5)[i];
  }
};

std::string Load(const table_t &tb, const std::string &path, int mode, int spemode = 1,
                 int minovl = 100, int minseqlen = 1000, float minpci = 97.0f) {
  testing::internal::CaptureStderr();
  const loadfilter_t f = {mode, minovl, minseqlen, minpci, spemode, tb.regions};
  LoadOverlaps(path.c_str(), tb.t, tb.max, f);
  return testing::internal::GetCapturedStderr();
}

// Each line is accepted or skipped by the loading filters; the boundaries are
// inclusive (a value equal to its threshold passes).
TEST(LoadOverlaps, AppliesTheLoadingFiltersAtTheirBoundaries) {
  struct {
    const char *line;
    bool loaded;
  } cases[] = {
      {"1 2 -1 97.00 0 0 100 1000 0 900 1000 1000 overlap", true},     // minpci, minovl, minseqlen
      {"1 2 -1 96.99 0 0 100 1000 0 900 1000 1000 overlap", false},    // identity below
      {"1 2 -1 99.00 0 0 99 1000 0 901 1000 1000 overlap", false},     // overlap length 99
      {"1 2 -1 99.00 0 0 100 999 0 900 1000 1000 overlap", false},     // query too short
      {"1 2 -1 99.00 0 0 100 1000 0 899 999 999 overlap", false},      // target too short
      {"1 2 -1 99.00 0 0 100 1000 0 0 1000 1000 overlap", true},       // raw wing 0
      {"1 2 -1 99.00 0 0 100 1000 0 0 1001 1000 overlap", false},      // raw wing -1
      {"1 2 -1 99.00 0 0 100 1000 0 900 1000 1000 contains", false},
      {"1 2 -1 99.00 0 0 100 1000 0 900 1000 1000 contained", false},
      {"1 2 -1 99.00 0 0 100 1000 0 900 1000 1000 uncontainable", false},
  };
  TempDir dir;
  for (const auto &c : cases) {
    table_t tb(3);
    std::string err = Load(tb, dir.Write("a.ovl", std::string(c.line) + "\n"), 0);
    EXPECT_EQ(OvlCount(tb.t[1].ovl5), c.loaded ? 1u : 0u) << c.line;
    EXPECT_EQ(err.substr(err.find('\n') + 1),
              std::string("Mode = 0\n# unexpected format: 0\n# ovl loaded: ") +
                  (c.loaded ? "1" : "0") + "\n")
        << c.line;
  }
}

TEST(LoadOverlaps, FilesEachLineAtTheEndItReachesAndKeepsPerEndFigures) {
  TempDir dir;
  std::string path = dir.Write("a.ovl",
      "1 2 -1 98.50 0 0 5000 5000 1 100 5100 9000 overlap\n"   // whole query: 3' end
      "1 3 -1 99.20 0 0 3000 5000 0 7500 9000 9000 overlap\n"  // 5' end, wing 7500 > len 3000
      "1 4 -1 97.30 0 2000 5000 5000 1 0 3000 8000 overlap\n"  // 3' end
      "2 1 -1 99.00 0 0 4000 6000 0 0 4000 5000 overlap\n"     // query 2: 5' end
      "2 3 -1 99.00 0 1000 4000 6000 0 0 3000 9000 overlap\n"  // reaches no end: read 2 removed
      "2 4 -1 99.90 0 2000 6000 7000 0 0 4000 8000 overlap\n"); // still loaded, 5'? no: 3'? no
  table_t tb(4);
  std::string err = Load(tb, path, 0);
  EXPECT_NE(err.find("# unexpected format: 2\n# ovl loaded: 6\n"), std::string::npos) << err;
  ASSERT_EQ(OvlCount(tb.t[1].ovl3), 2u);
  ASSERT_EQ(OvlCount(tb.t[1].ovl5), 1u);
  const ovlwith_t &a = tb.At(1, true, 0);
  EXPECT_EQ(a.id, 2);
  EXPECT_EQ(a.len, 5000);
  EXPECT_EQ(a.wing, 4000);  // 9000 + 100 - 5100
  EXPECT_EQ(a.pci, 9850);
  EXPECT_EQ(a.flag, 0);
  EXPECT_EQ(tb.At(1, true, 1).id, 4);
  EXPECT_EQ(tb.At(1, true, 1).len, 3000);
  EXPECT_EQ(tb.At(1, false, 0).wing, 3000);  // capped at the overlap length
  EXPECT_EQ(tb.t[1].bestpci3, 9850);
  EXPECT_EQ(tb.t[1].bestpci5, 9920);
  EXPECT_EQ(tb.t[1].seqlen, 5000);
  EXPECT_EQ(tb.t[1].status, 0);
  // Read 2: removed by its lines that reach neither end; its other line is loaded.
  EXPECT_EQ(tb.t[2].status, -1);
  EXPECT_EQ(OvlCount(tb.t[2].ovl5), 1u);
  EXPECT_EQ(tb.t[2].bestpci3, 0);
  EXPECT_EQ(tb.t[2].seqlen, 6000);  // the first accepted line's query length
  EXPECT_EQ(tb.t[2].qlen, 7000);    // the last accepted line's
}

TEST(LoadOverlaps, AnchorTestFollowsSpemode) {
  // Read 1 has a region 100..200; read 2 one 5000..5100.
  const char *query_touches = "1 2 -1 99 0 0 100 1000 0 0 100 9000 overlap\n";     // target 0..100
  const char *target_touches = "1 2 -1 99 0 300 1000 1000 0 5100 5800 9000 overlap\n";  // q 300..1000
  const char *both_touch = "1 2 -1 99 0 0 200 1000 0 4900 5000 9000 overlap\n";  // edges touch
  const char *none_touch = "1 2 -1 99 0 201 1000 1000 0 5101 5900 9000 overlap\n";
  struct {
    const char *line;
    int spemode;
    bool loaded;
  } cases[] = {
      {query_touches, 1, true},  {query_touches, 2, false}, {target_touches, 1, true},
      {target_touches, 2, false}, {both_touch, 2, true},    {both_touch, 3, false},
      {none_touch, 1, false},    {none_touch, 0, true},     {none_touch, -1, true},
  };
  TempDir dir;
  for (const auto &c : cases) {
    table_t tb(2);
    region_t r1 = {100, 200}, r2 = {5000, 5100};
    utarray_push_back(tb.regions[1], &r1);
    utarray_push_back(tb.regions[2], &r2);
    std::string err = Load(tb, dir.Write("a.ovl", c.line), 2, c.spemode, 50, 500);
    EXPECT_EQ(OvlCount(tb.t[1].ovl3) + OvlCount(tb.t[1].ovl5), c.loaded ? 1u : 0u)
        << c.line << " spemode " << c.spemode;
    EXPECT_NE(err.find("Mode = 2\n"), std::string::npos);
  }
}

TEST(LoadOverlaps, CoverageLoadKeepsSameSliceOverlapsOnly) {
  TempDir dir;
  std::string path = dir.Write("a.ovl",
      "1 2 -1 50 0 0 300 1000 0 0 300 9 contains\n"    // same slice: accepted despite all else
      "1 3 -1 99 0 0 300 1000 0 0 300 1000 overlap\n"  // other slice
      "1 2 -1 99 0 0 199 1000 0 0 199 1000 overlap\n"  // shorter than minovl 200
      "1 2 -1 99 0 100 400 1000 0 0 300 1000 overlap\n"  // neither end: 5' list, no removal
      "4 5 -1 99 0 0 1000 1000 0 0 1000 1000 overlap\n");  // both without slice (-1): equal
  table_t tb(5);
  tb.t[1].slice = 1;
  tb.t[2].slice = 1;
  tb.t[3].slice = 2;
  std::string err = Load(tb, path, 1, 0, 200, 0, 0.0f);
  EXPECT_NE(err.find("Mode = 1\n# unexpected format: 0\n# ovl loaded: 3\n"), std::string::npos) << err;
  ASSERT_EQ(OvlCount(tb.t[1].ovl5), 2u);
  EXPECT_EQ(tb.At(1, false, 1).start, 100);
  EXPECT_EQ(tb.t[1].status, 0);
  EXPECT_EQ(tb.t[1].bestpci5, 0);
  EXPECT_EQ(OvlCount(tb.t[4].ovl3), 1u);
}

const char kDumpInput[] =
    "1 2 -1 99.00 0 0 500 1000 0 500 1000 1000 overlap\n"
    "1\t2 -1  99.00 0 0 500 1000 0 500 1000 1000 overlap\n"  // same overlap, other spacing
    "1 3 -1 99.00 0 0 500 1000 0 500 1000 1000 overlap\n"    // not in the table
    "1 2 -1 98.00 0 0 500 1000 0 500 1000 1000 overlap\n"    // other identity
    "1 2 -1 99.00 0 0 400 1000 0 600 1000 1000 overlap\n"    // other length
    "1 2 -1 99.00 0 100 600 1000 0 500 1000 1000 overlap\n"  // reaches no end
    "1 2 -1 99.00 0 0 500 1000 0 500 1000 1000 contains\n"
    "2 1 -1 99.00 0 500 1000 1000 0 0 500 1000 overlap\n"
    "---\n"
    "3 1 -1 99.00 0 500 1000 1000 0 0 500 1000 overlap";      // no line end

struct dump_fixture_t {
  table_t tb{3};
  dump_fixture_t() {
    ovlwith_t e12 = {2, 500, {500}, 9900, 0, 0};
    ovlwith_t e21 = {1, 500, {500}, 9900, 1, 0};
    ovlwith_t e31 = {1, 500, {500}, 9900, 0, 0};
    OvlListPush(tb.t[1].ovl5, e12);
    OvlListPush(tb.t[2].ovl3, e21);
    OvlListPush(tb.t[3].ovl3, e31);
    for (int id = 1; id <= 3; id++) tb.t[id].seqlen = 1000;
  }
  std::string Dump(const std::string &in, const std::string &out, int mode) {
    testing::internal::CaptureStderr();
    const dumpcount_t n = DumpOverlaps(in.c_str(), tb.t, tb.max, out.c_str(), 100, 97.0f, mode);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), out + " dumped\n");
    // The counts given to the summary are those of the file written.
    const std::string text = TempDir::Read(out);
    const long long lines = std::count(text.begin(), text.end(), '\n');
    const bool marker = text.size() >= 4 && text.compare(text.size() - 4, 4, "---\n") == 0;
    EXPECT_EQ(n.lines, lines) << text;
    EXPECT_EQ(n.overlaps, marker ? lines - 1 : lines) << text;
    return text;
  }
};

TEST(DumpOverlaps, CopiesTheLinesTheTableHoldsByteForByte) {
  TempDir dir;
  dump_fixture_t f;
  std::string in = dir.Write("in.ovl", kDumpInput);
  EXPECT_EQ(f.Dump(in, dir.Name("out.ovl"), 2),
            "1 2 -1 99.00 0 0 500 1000 0 500 1000 1000 overlap\n"
            "1\t2 -1  99.00 0 0 500 1000 0 500 1000 1000 overlap\n"
            "2 1 -1 99.00 0 500 1000 1000 0 0 500 1000 overlap\n"
            "3 1 -1 99.00 0 500 1000 1000 0 0 500 1000 overlap\n"
            "---\n");
  // Any other mode writes only selected overlaps (flag 1).
  EXPECT_EQ(f.Dump(in, dir.Name("sel.ovl"), 1),
            "2 1 -1 99.00 0 500 1000 1000 0 0 500 1000 overlap\n---\n");
  // A removed read takes its lines and the lines that point to it.
  f.tb.t[1].status = -1;
  EXPECT_EQ(f.Dump(in, dir.Name("rm.ovl"), 2), "---\n");
}

TEST(DumpOverlaps, EndsWithAMarkerOnlyWhenTheInputHasOne) {
  TempDir dir;
  dump_fixture_t f;
  std::string text = kDumpInput;
  text.erase(text.find("---\n"), 4);
  std::string in = dir.Write("in.ovl", text + "\n");
  std::string out = f.Dump(in, dir.Name("out.ovl"), 2);
  EXPECT_EQ(out.find("---"), std::string::npos);
  EXPECT_EQ(out.back(), '\n');
  // A gzip output name writes a compressed file.
  std::string gz = dir.Name("out.ovl.gz");
  testing::internal::CaptureStderr();
  DumpOverlaps(in.c_str(), f.tb.t, f.tb.max, gz.c_str(), 100, 97.0f, 2);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(system(("gzip -dc '" + gz + "' > '" + dir.Name("unz") + "'").c_str()), 0);
  EXPECT_EQ(TempDir::Read(dir.Name("unz")), out);
}

}  // namespace
