// List compaction: which overlaps and reads survive one call, and the stop when no
// read survives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compaction.h"
#include "stage_fixtures.h"

using stagefix::Ids;
using stagefix::Lens;
using stagefix::MessageLines;
using stagefix::Ovl;
using stagefix::Table;

namespace {

using Strings = std::vector<std::string>;

// One list holding every kind of record: partner live or removed, length positive,
// zero or negative, flag selected, undecided or rejected.
Table KeepRuleTable() {
  Table tb(6);
  tb.Read(1, 5000).Read(2, 5000).Read(5, 5000).Read(6, 5000);
  tb[5].status = -1;
  tb.Add3(1, Ovl(2, 100, 9900, 0, 0))
      .Add3(1, Ovl(3, 0, 9900, 0, 1))
      .Add3(1, Ovl(2, -5, 9900, 0, 1))
      .Add3(1, Ovl(5, 100, 9900, 0, 1))
      .Add3(1, Ovl(6, 200, 9800, 150, 1))
      .Add3(1, Ovl(2, 300, 9900, 0, -1))
      .Add3(1, Ovl(6, 400, 9900, 0, 0));
  return tb;
}

TEST(Compaction, OneEndKeepsLivePositiveRecordsInOrder) {
  Table tb = KeepRuleTable();
  CompressListOfOverlapsOneEnd(tb.t, tb[1].ovl3, 0);
  EXPECT_EQ(Lens(tb[1].ovl3), (std::vector<int>{100, 200, 300, 400}));
  EXPECT_EQ(Ids(tb[1].ovl3), (std::vector<int>{2, 6, 2, 6}));
  // A moved record keeps its contents.
  const ovlwith_t &moved = stagefix::At(tb[1].ovl3, 1);
  EXPECT_EQ(moved.wing, 150);
  EXPECT_EQ(moved.pci, 9800);
  EXPECT_EQ(moved.flag, 1);
}

TEST(Compaction, OneEndSelectedOnlyAlsoNeedsFlagOne) {
  Table tb = KeepRuleTable();
  CompressListOfOverlapsOneEnd(tb.t, tb[1].ovl3, 1);
  // Only the selected record of positive length with a live partner is left: not
  // the undecided or rejected ones, nor the selected ones of length 0 or below.
  EXPECT_EQ(Lens(tb[1].ovl3), (std::vector<int>{200}));
}

TEST(Compaction, RemovesReadsLackingAnEndAndCountsTheRest) {
  Table tb(4);
  // Read 0 was never loaded; its stray record must stay as it is.
  tb.Add3(0, Ovl(1, 100));
  tb.Read(1, 5000).Add3(1, Ovl(3, 100)).Add5(1, Ovl(4, 100));
  tb[1].status = 2;
  tb.Read(2, 5000).Add3(2, Ovl(1, 100)).Add3(2, Ovl(4, 100)).Add5(2, Ovl(1, 100));
  tb[2].status = -1;
  const unsigned capacity = tb[2].ovl3->n;
  tb.Read(3, 5000).Add3(3, Ovl(1, 100)).Add3(3, Ovl(4, 0));
  tb.Read(4, 5000).Add3(4, Ovl(1, 100)).Add5(4, Ovl(2, 100)).Add5(4, Ovl(1, 100));

  testing::internal::CaptureStderr();
  EXPECT_EQ(CompressListOfOverlaps(tb.t, tb.max, 0), 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stagefix::Lines(err), (Strings{"DATE CompressListOfOverlaps", "# sequences=2"}));

  EXPECT_EQ(tb[0].status, -1);
  EXPECT_EQ(Ids(tb[0].ovl3), (std::vector<int>{1}));
  EXPECT_EQ(tb[1].status, 2);  // a survivor keeps the wing check's mark
  // Read 3 is removed by the counting pass, after the lists were compacted: the
  // record of read 1 that points to it stays until the next call.
  EXPECT_EQ(Ids(tb[1].ovl3), (std::vector<int>{3}));
  EXPECT_EQ(Ids(tb[1].ovl5), (std::vector<int>{4}));
  // A removed read is emptied, keeping its storage.
  EXPECT_EQ(OvlCount(tb[2].ovl3), 0u);
  EXPECT_EQ(OvlCount(tb[2].ovl5), 0u);
  EXPECT_EQ(tb[2].ovl3->n, capacity);
  EXPECT_EQ(tb[3].status, -1);
  EXPECT_EQ(Ids(tb[3].ovl3), (std::vector<int>{1}));
  EXPECT_EQ(tb[4].status, 0);
  EXPECT_EQ(Ids(tb[4].ovl5), (std::vector<int>{1}));  // partner 2 was removed
}

// One call does not iterate: a read that loses its last overlap at one end because
// its partner was removed by the previous call's counting pass goes one call later,
// and the last survivor goes with the stop.
TEST(Compaction, CascadeTakesOneCallPerStepThenStops) {
  Table tb(3);
  tb.Read(1, 5000).Add3(1, Ovl(2, 100)).Add5(1, Ovl(3, 100));
  tb.Read(2, 5000).Add3(2, Ovl(1, 100)).Add5(2, Ovl(3, 0));
  tb.Read(3, 5000).Add3(3, Ovl(1, 100)).Add5(3, Ovl(1, 100));

  testing::internal::CaptureStderr();
  EXPECT_EQ(CompressListOfOverlaps(tb.t, tb.max, 0), 2);
  EXPECT_EQ(MessageLines(testing::internal::GetCapturedStderr()), (Strings{"# sequences=2"}));
  EXPECT_EQ(tb[2].status, -1);
  EXPECT_EQ(Ids(tb[2].ovl3), (std::vector<int>{1}));
  EXPECT_EQ(Ids(tb[1].ovl3), (std::vector<int>{2}));

  testing::internal::CaptureStderr();
  EXPECT_EQ(CompressListOfOverlaps(tb.t, tb.max, 0), 1);
  EXPECT_EQ(MessageLines(testing::internal::GetCapturedStderr()), (Strings{"# sequences=1"}));
  EXPECT_EQ(tb[1].status, -1);
  EXPECT_EQ(OvlCount(tb[2].ovl3), 0u);
  EXPECT_EQ(tb[3].status, 0);
  EXPECT_EQ(Ids(tb[3].ovl3), (std::vector<int>{1}));

  // No read left: the stop message, and 0 for the caller, which ends the run.
  testing::internal::CaptureStderr();
  EXPECT_EQ(CompressListOfOverlaps(tb.t, tb.max, 0), 0);
  EXPECT_EQ(MessageLines(testing::internal::GetCapturedStderr()),
            (Strings{"CompressListOfOverlaps/No sequence passes the cutoffs, I stop"}));
}

TEST(Compaction, StopsWhenNoReadWasEverLoaded) {
  Table tb(2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CompressListOfOverlaps(tb.t, tb.max, 0), 0);
  EXPECT_EQ(MessageLines(testing::internal::GetCapturedStderr()),
            (Strings{"CompressListOfOverlaps/No sequence passes the cutoffs, I stop"}));
}

TEST(Compaction, SelectedOnlyCallDropsUndecidedRecordsAcrossTheTable) {
  Table tb(2);
  tb.Read(1, 5000).Add3(1, Ovl(2, 100, 9900, 0, 1)).Add5(1, Ovl(2, 90, 9900, 0, 1));
  tb.Read(2, 5000).Add3(2, Ovl(1, 100, 9900, 0, 1)).Add5(2, Ovl(1, 90, 9900, 0, 0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(CompressListOfOverlaps(tb.t, tb.max, 1), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tb[1].status, 0);
  EXPECT_EQ(tb[2].status, -1);
}

// A compaction told that the lists are clean (the last one said so) leaves the table
// as a full compaction does, and says the same survivors and cleanness: on the same
// random tables, one compacted twice in full, the other the second time as told.
TEST(Compaction, KnownCleanListsGiveWhatAFullCompactionGives) {
  int told = 0;
  for (uint32_t seed = 1; seed <= 300; seed++) {
    Table full = stagefix::RandomStagedTable(seed), short_cut = stagefix::RandomStagedTable(seed);
    bool clean_full = false, clean_cut = false;
    testing::internal::CaptureStderr();
    CompressListOfOverlaps(full.t, full.max, 0, stagectx_t{}, &clean_full);
    CompressListOfOverlaps(short_cut.t, short_cut.max, 0, stagectx_t{}, &clean_cut);
    const int live_full = CompressListOfOverlaps(full.t, full.max, 0, stagectx_t{}, &clean_full);
    const int live_cut = CompressListOfOverlaps(short_cut.t, short_cut.max, 0, stagectx_t{}, &clean_cut, clean_cut);
    testing::internal::GetCapturedStderr();
    if (!clean_cut) continue;
    told++;
    EXPECT_EQ(live_cut, live_full) << "seed " << seed;
    EXPECT_EQ(clean_cut, clean_full);
    for (uint32_t id = 0; id <= full.max; id++) {
      const int k = static_cast<int>(id);
      ASSERT_EQ(short_cut[k].status, full[k].status) << "seed " << seed << " read " << id;
      ASSERT_EQ(Ids(short_cut[k].ovl3), Ids(full[k].ovl3)) << "seed " << seed << " read " << id;
      ASSERT_EQ(Ids(short_cut[k].ovl5), Ids(full[k].ovl5)) << "seed " << seed << " read " << id;
      ASSERT_EQ(Lens(short_cut[k].ovl3), Lens(full[k].ovl3));
      ASSERT_EQ(Lens(short_cut[k].ovl5), Lens(full[k].ovl5));
    }
  }
  EXPECT_GT(told, 0);
}

}  // namespace
