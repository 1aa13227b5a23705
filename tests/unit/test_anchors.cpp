// Anchor regions: genome-size texts, slice count, the mask rule, the region file,
// the anchor lookup, and the whole computation on a tiny set of reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anchors.h"
#include "stage_fixtures.h"

using stagefix::Lines;
using stagefix::MessageLines;
using stagefix::ReadFile;
using stagefix::Table;
using stagefix::WriteTempFile;

namespace {

using Strings = std::vector<std::string>;

std::vector<region_t> Regions(const UT_array *list) {
  const region_t *r = reinterpret_cast<const region_t *>(list->d);
  return std::vector<region_t>(r, r + list->i);
}

std::string Show(const std::vector<region_t> &regions) {
  std::string s;
  for (const region_t &r : regions)
    s += "{" + std::to_string(r.start) + "," + std::to_string(r.end) + "}";
  return s;
}

void Push(UT_array *list, int32_t start, int32_t end) {
  region_t r = {start, end};
  utarray_push_back(list, &r);
}

TEST(Anchors, GenomeSizeTexts) {
  for (const char *text : {"120M", "120m", "120000K", "120000k", "120000000", "0.120G", "0.120g"}) {
    std::string buf = text;
    EXPECT_EQ(GetGenomeSize(&buf[0]), 120000000u) << text;
    EXPECT_EQ(GetGenomeSizeChecked(text), 120000000u) << text;
  }
  char buf[] = "120M";
  GetGenomeSize(buf);
  EXPECT_STREQ(buf, "120");  // the suffix is cut from the caller's text
}

TEST(Anchors, CheckedGenomeSizeRefusesWhatIsNoSize) {
  for (const char *text : {"", "0", "-5", "-5M", "abc", "12X", "12MM", "M", "1e-9", "0.5"}) {
    SCOPED_TRACE(text);
    EXPECT_EXIT(GetGenomeSizeChecked(text), testing::ExitedWithCode(1), "invalid genome size");
  }
}

TEST(Anchors, SliceCount) {
  struct Case {
    uint64_t total, genome;
    float slicex;
    int slices;
    Strings lines;
  };
  const Case cases[] = {
      // Fewer bases than the genome: coverage 0, corrected to 6.
      {1000, 2000, 1.0f, 6,
       {"expected coverage: 0.000000", "Warning: the # of slices must be > 5, from 0 to 6",
        "# of slices: 6"}},
      {15000, 1000, 2.0f, 8, {"expected coverage: 15.000000", "# of slices: 8"}},
      {5000, 1000, 1.0f, 6,
       {"expected coverage: 5.000000", "Warning: the # of slices must be > 5, from 5 to 6",
        "# of slices: 6"}},
      {6000, 1000, 1.0f, 6, {"expected coverage: 6.000000", "# of slices: 6"}},
      // The coverage is an integer division: 29999 / 1000 is 29, not 29.999.
      {29999, 1000, 1.0f, 29, {"expected coverage: 29.000000", "# of slices: 29"}},
      // 7 / 0.7f is 10.0000002 and rounds to 10 in single precision (11 in double).
      {7000, 1000, 0.7f, 10, {"expected coverage: 7.000000", "# of slices: 10"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.total);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SliceCount(c.total, c.genome, c.slicex), c.slices);
    EXPECT_EQ(Lines(testing::internal::GetCapturedStderr()), c.lines);
  }
  EXPECT_EXIT(SliceCount(15000, 1000, 0.0f), testing::ExitedWithCode(1), "slicex");
  EXPECT_EXIT(SliceCount(15000, 1000, -2.0f), testing::ExitedWithCode(1), "slicex");
}

TEST(Anchors, MaskRunsBecomeTrimmedRegions) {
  struct Case {
    const char *what;
    std::string mask;
    std::string regions;
  };
  const std::string z(1, '\0');
  const Case cases[] = {
      {"empty read", "", ""},
      {"run of 301", std::string(301, '1'), ""},
      {"run of 302", std::string(302, '1'), "{50,251}"},
      {"covered start and end", std::string(5, '\0') + std::string(302, '1') + std::string(3, '\0'),
       "{55,256}"},
      {"several runs",
       std::string(400, '1') + std::string(10, '\0') + std::string(301, '1') + z +
           std::string(302, '1'),
       "{50,349}{762,963}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    UT_array *out;
    utarray_new(out, &region_t_icd);
    Push(out, 7, 9);  // regions already there stay first
    MaskToRegions(c.mask.data(), static_cast<int32_t>(c.mask.size()), out);
    EXPECT_EQ(Show(Regions(out)), "{7,9}" + c.regions);
    utarray_free(out);
  }
}

TEST(Anchors, FindAnchorTouchesAtBothEnds) {
  Table tb(2);
  Push(tb.regions[1], 100, 200);
  Push(tb.regions[1], 500, 600);
  struct Case {
    int32_t start, end;
    int found;
  };
  const Case cases[] = {{50, 100, 1}, {200, 300, 1}, {50, 99, 0},   {201, 300, 0}, {120, 130, 1},
                        {0, 1000, 1}, {450, 499, 0}, {600, 650, 1}, {601, 700, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(FindAnchor(tb.regions, 1, c.start, c.end), c.found) << c.start << ".." << c.end;
  EXPECT_EQ(FindAnchor(tb.regions, 2, 0, 1000000), 0);  // a read without regions
}

TEST(Anchors, DumpAndLoadRoundTrip) {
  Table tb(7);
  Push(tb.regions[0], 0, 5);
  Push(tb.regions[3], 500, 900);
  Push(tb.regions[3], 10, 300);
  Push(tb.regions[7], 123456, 200000);
  std::string path = WriteTempFile("regions", "");
  testing::internal::CaptureStderr();
  DumpAnchorRegions(path.c_str(), tb.regions, tb.max);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Dumping specific regions/anchors in " + path + "\n");
  EXPECT_EQ(ReadFile(path),
            "000000000\t0\t5\n"
            "000000003\t500\t900\n"
            "000000003\t10\t300\n"
            "000000007\t123456\t200000\n");

  Table back(7);
  LoadAnchorRegions(path.c_str(), back.regions, back.max);
  for (int id = 0; id <= 7; id++)
    EXPECT_EQ(Show(Regions(back.regions[id])), Show(Regions(tb.regions[id]))) << id;
}

TEST(Anchors, CompressedRegionFileRoundTrip) {
  if (system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip";
  Table tb(3);
  Push(tb.regions[2], 50, 949);
  Push(tb.regions[3], 1, 2);
  std::string path = WriteTempFile("regions", "") + ".gz";
  testing::internal::CaptureStderr();
  DumpAnchorRegions(path.c_str(), tb.regions, tb.max);
  testing::internal::GetCapturedStderr();
  Table back(3);
  LoadAnchorRegions(path.c_str(), back.regions, back.max);
  EXPECT_EQ(Show(Regions(back.regions[2])), "{50,949}");
  EXPECT_EQ(Show(Regions(back.regions[3])), "{1,2}");
}

TEST(Anchors, LoadTakesAnyBlanksLeadingZerosAndSkipsBlankLines) {
  Table tb(7);
  Push(tb.regions[3], 1, 1);
  std::string path = WriteTempFile("regions", "  3 10 20\n\n0003\t 30  40\n \t\n7 1 2");
  LoadAnchorRegions(path.c_str(), tb.regions, tb.max);
  EXPECT_EQ(Show(Regions(tb.regions[3])), "{1,1}{10,20}{30,40}");
  EXPECT_EQ(Show(Regions(tb.regions[7])), "{1,2}");
}

TEST(Anchors, LoadTakesSignsAnyNumberOfLeadingZerosAndThe32BitEdges) {
  Table tb(7);
  std::string path = WriteTempFile(
      "regions",
      "+000000000000000000005 -0000000000000000000000010 000000000000000000000000000020\n"
      "6 2147483647 -2147483648\n"
      "-0 +0 -0 extra fields are ignored\n");
  LoadAnchorRegions(path.c_str(), tb.regions, tb.max);
  EXPECT_EQ(Show(Regions(tb.regions[5])), "{-10,20}");
  EXPECT_EQ(Show(Regions(tb.regions[6])), "{2147483647,-2147483648}");
  EXPECT_EQ(Show(Regions(tb.regions[0])), "{0,0}");
}

TEST(Anchors, LoadStopsOnBadLinesNamingFileAndLine) {
  Table tb(7);
  struct Case {
    std::string text;
    int line;
    std::string message;  // after the file name
  };
  const Case cases[] = {
      {"3 10\n", 1, "< does not hold three integer fields"},
      {"1 2 3\nx 1 2\n", 2, "< does not hold three integer fields"},
      {"1 2 3\n\n1 2.5 3\n", 3, "< does not hold three integer fields"},
      {"8 1 2\n", 1, "< names read 8,"},
      {"-1 1 2\n", 1, "< names read -1,"},
      // A NUL byte is no separator: it spoils the field it touches.
      {std::string("1 \0 2\n", 6), 1, "< does not hold three integer fields"},
      {std::string("1 2 3\n1\0 2 3\n", 13), 2, "< does not hold three integer fields"},
      {std::string("1 2 3\0\n", 7), 1, "< does not hold three integer fields"},
      {"1 + 2\n", 1, "< does not hold three integer fields"},
      {"1 2 3-\n", 1, "< does not hold three integer fields"},
      {"1 2147483648 3\n", 1, "< does not hold three integer fields"},
      {"1 2 -2147483649\n", 1, "< does not hold three integer fields"},
      {"1 2 0000000000000000000000099999999999\n", 1, "< does not hold three integer fields"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = WriteTempFile("regions_bad", c.text);
    EXPECT_EXIT(LoadAnchorRegions(path.c_str(), tb.regions, tb.max), testing::ExitedWithCode(1),
                "line " + std::to_string(c.line) + " of file >" + path + c.message);
  }
}

// The slices that the C library's generator gives to `reads` with `nslices` slices:
// seeded with 19081969, one draw rand() % nslices + 1 per record, drawn again while
// it equals the slice of one of the previous five records drawn for. Only records
// with a sequence and a numeric name draw.
std::vector<int> DrawSlices(const std::vector<fastaread_t> &reads, uint32_t max, int nslices) {
  std::vector<int> slice(max + 1, -1);
  std::vector<int> previous;
  srandom(19081969);
  for (const fastaread_t &r : reads) {
    if (r.len == 0 || r.id < 0) continue;
    int s;
    bool again;
    do {
      s = rand() % nslices + 1;
      again = false;
      for (size_t k = previous.size() > 5 ? previous.size() - 5 : 0; k < previous.size(); k++)
        if (previous[k] == s) again = true;
    } while (again);
    previous.push_back(s);
    slice[r.id] = s;
  }
  return slice;
}

std::string OvlLine(int q, int t, int qstart, int qend, int qlen) {
  return std::to_string(q) + " " + std::to_string(t) + " -300 99.0 0 " + std::to_string(qstart) +
         " " + std::to_string(qend) + " " + std::to_string(qlen) + " 0 0 " +
         std::to_string(qend - qstart) + " 1000 overlap\n";
}

// Reads 1..12 of 1000 bases, a read without a numeric name, one without sequence,
// and reads of 301 and 302 bases: 13503 bases for a genome of 1600, so 8 slices.
// Two reads a and b that share a slice get overlaps that show the mask rule. Every
// other read i of 1..12 overlaps every j of 1..12 at its 5' end, up to 300 + 25 j:
// only same-slice partners are loaded, so i's region starts after its same-slice
// partner of largest identifier, which shows the slices drawn.
TEST(Anchors, ComputeRegionsFromSameSliceOverlaps) {
  const uint32_t max = 15;
  std::vector<fastaread_t> reads = {
      {1, 1000}, {2, 1000}, {3, 1000}, {-1, 900},  {15, 0},    {4, 1000},  {5, 1000}, {6, 1000},
      {7, 1000}, {8, 1000}, {9, 1000}, {10, 1000}, {11, 1000}, {12, 1000}, {13, 301}, {14, 302}};
  std::vector<int> slice = DrawSlices(reads, max, 8);
  int a = -1, b = -1;
  for (int i = 1; i <= 12 && a < 0; i++)
    for (int j = i + 1; j <= 12 && a < 0; j++)
      if (slice[i] == slice[j]) {
        a = i;
        b = j;
      }
  ASSERT_GT(a, 0) << "12 reads over 8 slices: two must share one";

  std::string ovl =
      OvlLine(a, b, 0, 300, 1000) +     // 5' end: covers 0..298, 299 stays uncovered
      OvlLine(a, b, 600, 799, 1000) +   // 199 bases: below the 200 of the coverage load
      OvlLine(a, b, 640, 1000, 1000) +  // 3' end: covers 640..998
      OvlLine(b, a, 100, 400, 1000) +   // neither end: counted at the 5' end, 100..398
      OvlLine(b, a, 800, 4000, 4000);   // passes the read's 1000 bases: clipped
  long long loaded = 4;
  std::vector<std::string> expected(max + 1);
  expected[a] = "{349,589}";  // run 299..639
  expected[b] = "{449,749}";  // run 399..799; 0..99 is too short
  expected[14] = "{50,251}";
  for (int i = 1; i <= 12; i++) {
    if (i == a || i == b) continue;
    int end = 0;  // of the last covering overlap
    for (int j = 1; j <= 12; j++) {
      if (j == i) continue;
      ovl += OvlLine(i, j, 0, 300 + 25 * j, 1000);
      if (slice[i] == slice[j]) {
        loaded++;
        end = 300 + 25 * j;
      }
    }
    // Positions 0..end-2 are covered; the run end-1..999 is at least 401 long.
    int from = end == 0 ? 0 : end - 1;
    expected[i] = "{" + std::to_string(from + 50) + ",949}";
  }
  std::string path = WriteTempFile("anchors_ovl", ovl);

  Table tb(max);
  testing::internal::CaptureStderr();
  ComputeAnchorRegions(reads, tb.t, max, tb.regions, 1600, 1.0f, FalconFile(path.c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(MessageLines(err),
            (Strings{"# of nt : 13503", "expected coverage: 8.000000", "# of slices: 8", "Mode = 1",
                     "# unexpected format: 0", "# ovl loaded: " + std::to_string(loaded)}));

  for (uint32_t id = 0; id <= max; id++) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Show(Regions(tb.regions[id])), expected[id]);
    // The table is handed back reset.
    EXPECT_EQ(OvlCount(tb[id].ovl3), 0u);
    EXPECT_EQ(OvlCount(tb[id].ovl5), 0u);
    EXPECT_EQ(tb[id].seqlen, 0);
    EXPECT_EQ(tb[id].slice, -1);
    EXPECT_EQ(tb[id].status, 0);
  }
}

}  // namespace
