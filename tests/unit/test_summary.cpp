#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compaction.h"
#include "stage_fixtures.h"
#include "summary.h"

namespace {

using stagefix::Ovl;
using stagefix::Table;

// Read 1 holds overlaps with 2 (live), 3 (removed) and a removed overlap with 2;
// read 2 holds one with 1; read 3 is removed; read 4 has no overlap.
Table SmallTable() {
  Table tb(4);
  tb.Read(1, 5000).Add3(1, Ovl(2, 400)).Add5(1, Ovl(3, 300)).Add5(1, Ovl(2, 0));
  tb.Read(2, 5000).Add5(2, Ovl(1, 400));
  tb.Read(3, 5000).Add3(3, Ovl(1, 300));
  tb[3].status = -1;
  return tb;
}

TEST(Summary, HeldCountsOfTheTable) {
  Table tb = SmallTable();
  long long reads, overlaps;
  // After loading: every present read, every loaded overlap.
  SummaryCounts(tb.t, tb.max, true, &reads, &overlaps);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(overlaps, 5);
  // After a stage: reads not removed; overlaps of positive length between them.
  SummaryCounts(tb.t, tb.max, false, &reads, &overlaps);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(overlaps, 2);  // 1->2 and 2->1
  tb[2].status = 2;        // kept by the wing check: still held
  SummaryCounts(tb.t, tb.max, false, &reads, &overlaps);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(overlaps, 2);
}

TEST(Summary, RowsFollowTheMarks) {
  Table tb = SmallTable();
  char prog[] = "ovsift", arg[] = "--only-rbh";
  char *argv[] = {prog, arg};
  SummaryBegin(2, argv);
  SummaryLoading(tb.t, tb.max);
  SummaryStage("first", tb.t, tb.max);  // closes loading: 3 reads, 5 overlaps
  OvlData(tb[1].ovl3)[0].len = 0;       // the stage removes 1->2
  SummaryOutput("nowhere.ovl");         // closes "first"
  SummaryStage("second", tb.t, tb.max);
  tb[2].status = -1;                    // removes read 2
  testing::internal::CaptureStderr();
  SummaryFinish(RUN_FINISHED);
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(SummaryCommandLine(), (std::vector<std::string>{"ovsift", "--only-rbh"}));
  const std::vector<stagerow_t> &rows = SummaryStages();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "loading");
  EXPECT_EQ(rows[0].reads, 3);
  EXPECT_EQ(rows[0].overlaps, 5);
  EXPECT_EQ(rows[0].reads_removed, -1);
  EXPECT_EQ(rows[1].name, "first");
  EXPECT_EQ(rows[1].reads, 2);
  EXPECT_EQ(rows[1].overlaps, 1);
  EXPECT_EQ(rows[1].reads_removed, 1);
  EXPECT_EQ(rows[1].overlaps_removed, 4);
  EXPECT_EQ(rows[2].reads, 1);
  EXPECT_EQ(rows[2].overlaps, 0);
  EXPECT_EQ(rows[2].reads_removed, 1);
  EXPECT_EQ(rows[2].overlaps_removed, 1);
  ASSERT_EQ(SummaryOutputs().size(), 1u);
  EXPECT_EQ(SummaryOutputs()[0].lines, -1);  // never written

  std::vector<std::string> lines = stagefix::Lines(err);
  ASSERT_EQ(lines.size(), 6u) << err;
  EXPECT_EQ(lines[0],
            "Summary: stage                           reads     overlaps  reads removed  "
            "overlaps removed");
  EXPECT_EQ(lines[1],
            "Summary: loading                             3            5              -  "
            "               -");
  EXPECT_EQ(lines[2],
            "Summary: first                               2            1              1  "
            "               4");
  EXPECT_EQ(lines[4], "Summary: output nowhere.ovl: not written");
  EXPECT_EQ(lines[5].compare(0, 19, "Summary: wall time "), 0);
  EXPECT_NE(lines[5].find(" s, CPU time "), std::string::npos);
  EXPECT_NE(lines[5].find(" MB"), std::string::npos);
  SummaryReset();
}

TEST(Summary, NothingBeforeTheRunBegins) {
  SummaryReset();
  testing::internal::CaptureStderr();
  SummaryStage("x", nullptr, 0);
  SummaryOutput("x");
  SummaryFinish(RUN_FINISHED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(SummaryStages().empty());
}

TEST(Summary, StopPrintsTheSummaryAfterTheStopMessage) {
  Table tb(2);
  tb.Read(1, 5000).Add3(1, Ovl(2, 400));  // no overlap at the left end
  tb.Read(2, 5000).Add5(2, Ovl(1, 400));
  char prog[] = "ovsift";
  char *argv[] = {prog};
  SummaryBegin(1, argv);
  SummaryLoading(tb.t, tb.max);
  SummaryStage("redundant overlaps", tb.t, tb.max);
  EXPECT_EXIT(CompressListOfOverlaps(tb.t, tb.max, 0), testing::ExitedWithCode(0),
              "CompressListOfOverlaps/No sequence passes the cutoffs, I stop\n"
              "Summary: stage +reads +overlaps +reads removed +overlaps removed\n"
              "Summary: loading +2 +2 +- +-\n"
              "Summary: redundant overlaps +0 +0 +2 +2\n"
              "Summary: wall time [0-9.]+ s, CPU time [0-9.]+ s, peak memory [0-9.]+ MB\n$");
  SummaryReset();
}

TEST(Summary, OutputRowsGiveWhatTheirWritersCounted) {
  Table tb = SmallTable();
  char prog[] = "ovsift";
  char *argv[] = {prog};
  SummaryBegin(1, argv);
  SummaryLoading(tb.t, tb.max);
  SummaryOutput("a.bed");
  SummaryOutputWritten(4, 4);
  SummaryOutput("b.01.postloading.ovl");
  SummaryOutputWritten(3, 2);
  // Never read back: a named pipe, or a file gone since, changes nothing.
  SummaryOutput("c.05.validated.ovl");
  SummaryOutputWritten(0, 0);
  SummaryOutput("d.05.validated.ovl");  // its writer never finished
  testing::internal::CaptureStderr();
  SummaryFinish(RUN_FINISHED);
  std::vector<std::string> lines = stagefix::Lines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], "Summary: output a.bed: 4 lines");
  EXPECT_EQ(lines[3], "Summary: output b.01.postloading.ovl: 3 lines, 2 overlaps");
  EXPECT_EQ(lines[4], "Summary: output c.05.validated.ovl: 0 lines, 0 overlaps");
  EXPECT_EQ(lines[5], "Summary: output d.05.validated.ovl: not written");
  SummaryReset();
}

}  // namespace
