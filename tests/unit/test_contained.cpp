// Contained-read removal: containment lines of the input overlap file, read in file
// order against the wing check's marks, then the nearly contained reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contained.h"
#include "stage_fixtures.h"

using stagefix::Ovl;
using stagefix::Table;
using stagefix::WriteTempFile;

namespace {

using Strings = std::vector<std::string>;

// Builds one line of the overlap file. Only the two reads and the type word vary, so a test's
// outcome can depend on nothing else in the line; the closing newline lets calls be joined with +
// in the order the stage should read them.
std::string Line(int a, int b, const char *type) {
  return std::to_string(a) + " " + std::to_string(b) +
         " -5000 99.5 0 0 5000 12000 0 7000 12000 12000 " + type + "\n";
}

// Reads 1..max present, with status 2 (passed the wing check).
Table Kept(uint32_t max) {
  Table tb(max);
  for (uint32_t id = 1; id <= max; id++) {
    // An overlap of 5000 leaves 7000 of the 12000 bases outside, so these reads are far from
    // nearly contained.
    tb.Read(static_cast<int>(id), 12000).Add3(static_cast<int>(id), Ovl(1, 5000));
    tb[static_cast<int>(id)].status = 2;
  }
  return tb;
}

// Runs the whole stage on tb, which it changes in place, and returns what was written to stderr: a
// heading and a total for each of the two steps, hence four lines.
Strings RunStage(const std::string &path, Table &tb, int minwing) {
  testing::internal::CaptureStderr();
  RemoveContained(path.c_str(), tb.t, tb.max, minwing);
  return stagefix::Lines(testing::internal::GetCapturedStderr());
}

// 2 lies in 3 and 1 lies in 2. Read first, the line about 2 removes it, and a removed
// container removes nothing; read the other way round, both go.
TEST(Contained, FileOrderDecides) {
  {
    Table tb = Kept(3);
    std::string path =
        WriteTempFile("contained", Line(2, 3, "contained") + Line(1, 2, "contained"));
    // The second total includes the first. With minwing 0 the second step adds nothing, so both
    // are 1.
    EXPECT_EQ(RunStage(path, tb, 0),
              (Strings{"DATE RemoveContained", "# contained sequences (removed): 1",
                       "DATE RemoveNearlyContained",
                       "# contained+nearly contained sequences (removed): 1"}));
    EXPECT_EQ(tb[1].status, 2);
    EXPECT_EQ(tb[2].status, -1);
    EXPECT_EQ(tb[3].status, 2);
  }
  {
    Table tb = Kept(3);
    std::string path =
        WriteTempFile("contained", Line(1, 2, "contained") + Line(2, 3, "contained"));
    Strings err = RunStage(path, tb, 0);
    ASSERT_EQ(err.size(), 4u);
    EXPECT_EQ(err[1], "# contained sequences (removed): 2");
    EXPECT_EQ(tb[1].status, -1);
    EXPECT_EQ(tb[2].status, -1);
    EXPECT_EQ(tb[3].status, 2);
  }
}

TEST(Contained, TypeWordsAndContainerMarks) {
  struct Case {
    const char *what;
    std::string lines;
    // Status 2 is kept, 0 only in play, -1 removed. The container must have exactly 2 for the line
    // to act, while the read it holds may go from 0 or from 2.
    int status1, status2;  // before
    int after1, after2;
    int count;
  };
  const Case cases[] = {
      {"1 in 2, 2 kept", Line(1, 2, "contained"), 0, 2, -1, 2, 1},
      {"1 in 2, 2 only in play", Line(1, 2, "contained"), 0, 0, 0, 0, 0},
      {"1 in 2, 2 removed", Line(1, 2, "contained"), 0, -1, 0, -1, 0},
      {"1 holds 2, 1 kept", Line(1, 2, "contains"), 2, 0, 2, -1, 1},
      {"1 holds 2, 1 only in play", Line(1, 2, "contains"), 0, 2, 0, 2, 0},
      {"listed from both reads: counted once", Line(1, 2, "contained") + Line(2, 1, "contains"), 0,
       2, -1, 2, 1},
      {"victim already removed: not counted", Line(1, 2, "contained"), -1, 2, -1, 2, 0},
      {"capitalised word", Line(1, 2, "Contained"), 0, 2, 0, 2, 0},
      {"extra letters", Line(1, 2, "containedX"), 0, 2, 0, 2, 0},
      {"prefix only", Line(1, 2, "contain"), 0, 2, 0, 2, 0},
      {"plain overlap", Line(1, 2, "overlap"), 2, 2, 2, 2, 0},
      {"blank lines are skipped", "\n   \n" + Line(1, 2, "contained") + "\n", 0, 2, -1, 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh table for each row, since a removal left by one row would change the next.
    Table tb = Kept(2);
    tb[1].status = static_cast<int16_t>(c.status1);
    tb[2].status = static_cast<int16_t>(c.status2);
    Strings err = RunStage(WriteTempFile("contained", c.lines), tb, 0);
    ASSERT_EQ(err.size(), 4u);
    EXPECT_EQ(err[1], "# contained sequences (removed): " + std::to_string(c.count));
    EXPECT_EQ(tb[1].status, c.after1);
    EXPECT_EQ(tb[2].status, c.after2);
  }
}

TEST(Contained, BadLinesStopWithFileAndLine) {
  // One table serves all three checks because EXPECT_EXIT runs its statement in a child process,
  // so nothing done there reaches tb here.
  Table tb = Kept(3);
  // The second line breaks off after six fields.
  std::string bad = WriteTempFile("contained_bad", Line(1, 2, "overlap") + "1 2 -5000 99.5 0 0\n");
  EXPECT_EXIT(RemoveContained(bad.c_str(), tb.t, tb.max, 0), testing::ExitedWithCode(1),
              "line 2 of file >" + bad + "<");
  // The blank line is skipped but still counted, so the bad line is number 3. Read 4 lies just
  // above the table's largest identifier, 3.
  std::string outside =
      WriteTempFile("contained_outside", Line(1, 2, "overlap") + "\n" + Line(1, 4, "contained"));
  EXPECT_EXIT(RemoveContained(outside.c_str(), tb.t, tb.max, 0), testing::ExitedWithCode(1),
              "line 3 of file >" + outside + "< names read 4");
  std::string negative = WriteTempFile("contained_negative", Line(-1, 2, "contained"));
  EXPECT_EXIT(RemoveContained(negative.c_str(), tb.t, tb.max, 0), testing::ExitedWithCode(1),
              "line 1 of file >" + negative + "< names read -1");
}

// minwing 1000, reads of 12000 bases (by their last overlap line): a read all of
// whose overlaps leave fewer than 1000 bases outside is nearly contained.
TEST(Contained, NearlyContainedReads) {
  Table tb(9);
  // 12000 - 11001 = 999 and 12000 - 11500 = 500, both under 1000: removed.
  tb.Read(1, 12000).Add3(1, Ovl(9, 11001)).Add5(1, Ovl(9, 11500));
  // The 5' overlap leaves exactly 1000, which is not under minwing, so one overlap is enough to
  // keep the read. Its status 2 also makes it a valid container for read 8.
  tb.Read(2, 12000).Add3(2, Ovl(9, 11001)).Add5(2, Ovl(9, 11000));
  tb[2].status = 2;
  // Overlaps of length 0 count as removed and are passed over. Taken at face value they would
  // leave 12000 bases and keep the read; with none left to keep it, it goes.
  tb.Read(3, 12000).Add3(3, Ovl(9, 0)).Add5(3, Ovl(9, 0));
  // The length stated by the overlap lines decides, not seqlen.
  tb.Read(4, 11500).Add3(4, Ovl(9, 11000));
  // 12000 - 11000 = 1000 keeps the read; seqlen would give 500 and remove it.
  tb[4].qlen = 12000;
  // The partner's status is not looked at.
  tb.Read(5, 12000).Add3(5, Ovl(6, 11000)).Add5(5, Ovl(6, 11500));
  tb.Read(6, 12000).Add3(6, Ovl(5, 11800));
  tb[6].status = -1;
  // Absent: skipped.
  tb.Add3(7, Ovl(9, 11800));
  tb[7].qlen = 12000;
  // Removed by a containment line, counted in both totals.
  tb.Read(8, 12000).Add3(8, Ovl(9, 5000));
  tb.Read(9, 20000).Add3(9, Ovl(1, 5000));

  Strings err = RunStage(WriteTempFile("nearly", Line(8, 2, "contained")), tb, 1000);
  // The 3 are reads 1, 3 and 8. Read 6 came in with status -1 and is not counted.
  EXPECT_EQ(err, (Strings{"DATE RemoveContained", "# contained sequences (removed): 1",
                          "DATE RemoveNearlyContained",
                          "# contained+nearly contained sequences (removed): 3"}));
  EXPECT_EQ(tb[1].status, -1);
  EXPECT_EQ(tb[2].status, 2);
  EXPECT_EQ(tb[3].status, -1);
  EXPECT_EQ(tb[4].status, 0);
  EXPECT_EQ(tb[5].status, 0);
  EXPECT_EQ(tb[7].status, 0);
  EXPECT_EQ(tb[8].status, -1);
  EXPECT_EQ(tb[9].status, 0);
}

TEST(Contained, MinwingZeroRemovesNoNearlyContainedRead) {
  Table tb(2);
  tb.Read(1, 12000).Add3(1, Ovl(2, 0)).Add5(1, Ovl(2, 12000));
  // Read 2 has nothing but an overlap of length 0, like read 3 of the test above, yet it stays
  // when minwing is 0.
  tb.Read(2, 12000).Add3(2, Ovl(1, 0));
  Strings err = RunStage(WriteTempFile("nearly0", Line(1, 2, "overlap")), tb, 0);
  EXPECT_EQ(err.back(), "# contained+nearly contained sequences (removed): 0");
  EXPECT_EQ(tb[1].status, 0);
  EXPECT_EQ(tb[2].status, 0);
}

}  // namespace
