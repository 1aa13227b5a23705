#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdio>
#include <cstdlib>

#include "compaction.h"
#include "redundant.h"
#include "removals.h"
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

// After a compaction that says the lists are clean, the lists' sizes give the same
// counts as a look at every overlap, and so do the compaction's own counts (its
// survivors and the overlaps of their lists); after one that removed reads, they need
// not (so that the flag is what allows the short count).
TEST(Summary, CleanCompactionCountsAsTheFullCount) {
  int clean_tables = 0, unclean_differing = 0;
  for (uint32_t seed = 1; seed <= 300; seed++) {
    Table tb = stagefix::RandomStagedTable(seed);
    bool clean = false;
    long long held = -1;
    testing::internal::CaptureStderr();
    const int live = CompressListOfOverlaps(tb.t, tb.max, static_cast<int>(seed % 2), stagectx_t{}, &clean, false, &held);
    testing::internal::GetCapturedStderr();
    long long reads, overlaps, short_reads, short_overlaps;
    SummaryCounts(tb.t, tb.max, false, &reads, &overlaps);
    SummaryCounts(tb.t, tb.max, false, &short_reads, &short_overlaps, 1, true);
    EXPECT_EQ(short_reads, reads);
    EXPECT_EQ(live, reads) << "seed " << seed;
    if (clean) {
      clean_tables++;
      EXPECT_EQ(short_overlaps, overlaps) << "seed " << seed;
      EXPECT_EQ(held, overlaps) << "seed " << seed;
    } else if (short_overlaps != overlaps) {
      unclean_differing++;
    }
  }
  EXPECT_GT(clean_tables, 0);
  EXPECT_GT(unclean_differing, 0);
}

// The double-linked stage drops overlaps and removes no read: the counts after it are
// those before it, less the held overlaps it says it dropped.
TEST(Summary, DoubleLinkedCountsFollowFromThoseBefore) {
  long long dropped_some = 0;
  for (uint32_t seed = 1; seed <= 300; seed++) {
    Table tb = stagefix::RandomStagedTable(seed);
    long long reads, overlaps, reads_after, overlaps_after;
    SummaryCounts(tb.t, tb.max, false, &reads, &overlaps);
    testing::internal::CaptureStderr();
    const stagedone_t done = RemoveDoubleLinked(tb.t, tb.max);
    testing::internal::GetCapturedStderr();
    SummaryCounts(tb.t, tb.max, false, &reads_after, &overlaps_after);
    EXPECT_EQ(reads_after, reads) << "seed " << seed;
    EXPECT_EQ(overlaps_after, overlaps - done.held_dropped) << "seed " << seed;
    EXPECT_LE(done.held_dropped, done.overlaps);
    dropped_some += done.held_dropped > 0;
  }
  EXPECT_GT(dropped_some, 0);
}

// The summary's lines as PrintSummary writes them.
std::vector<std::string> Printed(const summary_t &s) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  PrintSummary(out, s, SummaryClock(s));
  fclose(out);
  std::string all(text, size);
  free(text);
  return stagefix::Lines(all);
}

TEST(Summary, RowsFollowTheMarks) {
  Table tb = SmallTable();
  char prog[] = "ovsift", arg[] = "--only-rbh";
  char *argv[] = {prog, arg};
  summary_t s;
  SummaryBegin(&s, 2, argv);
  SummaryLoading(&s, tb.t, tb.max, 1);
  SummaryStage(&s, "first");          // closes loading: 3 reads, 5 overlaps
  OvlData(tb[1].ovl3)[0].len = 0;     // the stage removes 1->2
  SummaryOutput(&s, "nowhere.ovl");   // closes "first"
  SummaryStage(&s, "second");
  tb[2].status = -1;                  // removes read 2
  SummaryClose(&s);

  EXPECT_EQ(s.argv, (std::vector<std::string>{"ovsift", "--only-rbh"}));
  const std::vector<stagerow_t> &rows = s.stages;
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
  ASSERT_EQ(s.outputs.size(), 1u);
  EXPECT_EQ(s.outputs[0].lines, -1);  // never written

  std::vector<std::string> lines = Printed(s);
  ASSERT_EQ(lines.size(), 6u);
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
}

TEST(Summary, OutputRowsGiveWhatTheirWritersCounted) {
  Table tb = SmallTable();
  char prog[] = "ovsift";
  char *argv[] = {prog};
  summary_t s;
  SummaryBegin(&s, 1, argv);
  SummaryLoading(&s, tb.t, tb.max, 1);
  SummaryOutput(&s, "a.bed");
  SummaryOutputWritten(&s, 4, 4);
  SummaryOutput(&s, "b.01.postloading.ovl");
  SummaryOutputWritten(&s, 3, 2);
  // Never read back: a named pipe, or a file gone since, changes nothing.
  SummaryOutput(&s, "c.05.validated.ovl");
  SummaryOutputWritten(&s, 0, 0);
  SummaryOutput(&s, "d.05.validated.ovl");  // its writer never finished
  SummaryClose(&s);
  std::vector<std::string> lines = Printed(s);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], "Summary: output a.bed: 4 lines");
  EXPECT_EQ(lines[3], "Summary: output b.01.postloading.ovl: 3 lines, 2 overlaps");
  EXPECT_EQ(lines[4], "Summary: output c.05.validated.ovl: 0 lines, 0 overlaps");
  EXPECT_EQ(lines[5], "Summary: output d.05.validated.ovl: not written");
}

// The input's accounting: the FASTA's reads, then every overlap line in one row.
TEST(Summary, AccountsForEveryLineOfTheInput) {
  summary_t s;
  s.have_fasta = true;
  s.fasta = {12, 34567, 2, 3000};
  s.have_load = true;
  s.load.lines = 100;
  s.load.blank = 1;
  s.load.markers = 1;
  s.load.rule[RULE_SHORT_QUERY - kFirstLoadRule] = 2;
  s.load.rule[RULE_CONTAINMENT - kFirstLoadRule] = 20;
  s.load.rule[RULE_SHORT_OVERLAP - kFirstLoadRule] = 5;
  s.load.loaded = 71;  // 1 of them reaches neither end
  s.load.neither = 1;
  std::vector<std::string> lines = Printed(s);
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Summary: FASTA reads 12, bases 34567, shorter than --minseqlen 3000: 2");
  EXPECT_EQ(lines[1], "Summary: overlap lines read                                100");
  EXPECT_EQ(lines[2], "Summary:   set aside: short-query                            2");
  EXPECT_EQ(lines[4], "Summary:   set aside: containment-line                      20");
  EXPECT_EQ(lines[8], "Summary:   reaching neither end                              1");
  EXPECT_EQ(lines[11], "Summary:   loaded                                           70");
  // Without anchors the anchor rule has no row; the rows after the first add up to it.
  long long sum = 0;
  for (size_t k = 2; k <= 11; k++) {
    EXPECT_EQ(lines[k].find("outside-anchors"), std::string::npos);
    sum += std::stoll(lines[k].substr(lines[k].find_last_of(' ') + 1));
  }
  EXPECT_EQ(sum, 100);
}

}  // namespace
