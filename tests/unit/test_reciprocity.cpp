// Reciprocity: an overlap survives only when its partner is live and lists an
// overlap back, at either end and whatever that record's state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reciprocity.h"
#include "stage_fixtures.h"

using stagefix::Flags;
using stagefix::Ids;
using stagefix::Lens;
using stagefix::Ovl;
using stagefix::Table;

namespace {

using Ints = std::vector<int>;

TEST(Reciprocity, OneEndMarksRecordsWithoutALiveRecordBack) {
  Table tb(6);
  tb.Read(1, 9000);
  tb.Read(2, 9000).Add5(2, Ovl(1, 3000));  // back from the other end: enough
  tb.Read(3, 9000).Add3(3, Ovl(4, 3000));  // no record back
  tb.Read(4, 9000).Add3(4, Ovl(1, 3000));  // lists 1 but is removed
  tb[4].status = -1;
  tb.Read(5, 9000).Add3(5, Ovl(2, 100)).Add3(5, Ovl(1, 0, 9900, 0, -1));  // back with len 0
  tb.Read(6, 9000).Add3(6, Ovl(1, 3000));                                 // the largest identifier
  tb.Add3(1, Ovl(2, 4000))
      .Add3(1, Ovl(3, 4000))
      .Add3(1, Ovl(4, 4000))
      .Add3(1, Ovl(5, 4000))
      .Add3(1, Ovl(6, 4000));

  CleanupNoReciprocalOneEnd(tb.t, tb[1].ovl3, 1);
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{4000, 0, 0, 4000, 4000}));
  EXPECT_EQ(Flags(tb[1].ovl3), (Ints{0, -1, -1, 0, 0}));
}

TEST(Reciprocity, IsReciprocalSearchesBothListsOfALivePartner) {
  Table tb(3);
  tb.Read(1, 9000).Add5(1, Ovl(2, 100));
  tb.Read(2, 9000).Add3(2, Ovl(3, 100));
  EXPECT_EQ(IsReciprocal(tb.t, 1, 2), 1);
  EXPECT_EQ(IsReciprocal(tb.t, 2, 3), 1);
  EXPECT_EQ(IsReciprocal(tb.t, 2, 1), 0);
  EXPECT_EQ(HasOverlapWithOneEnd(tb[1].ovl3, 2), 0);
  EXPECT_EQ(HasOverlapWithOneEnd(tb[1].ovl5, 2), 1);
  tb[1].status = -1;
  EXPECT_EQ(IsReciprocal(tb.t, 1, 2), 0);
}

// Whole table: every read from 0 to max is cleaned (3' and 5' ends alike), ends are
// not matched, and the compaction then applies the marks.
TEST(Reciprocity, CleanupKeepsExactlyTheReciprocalOverlaps) {
  Table tb(4);
  // 1 and 2 list each other at their 3' ends and at their 5' ends.
  tb.Read(1, 9000).Add3(1, Ovl(2, 3000)).Add5(1, Ovl(2, 2000)).Add5(1, Ovl(3, 2500));
  tb.Read(2, 9000).Add3(2, Ovl(1, 3000)).Add5(2, Ovl(1, 2000)).Add5(2, Ovl(4, 2500));
  // 3 does not list 1 back; 4 (the largest identifier) lists 2 back only with a
  // record already removed; 3 and 4 list each other.
  tb.Read(3, 9000).Add3(3, Ovl(4, 1500)).Add5(3, Ovl(4, 1500));
  tb.Read(4, 9000).Add3(4, Ovl(2, 0)).Add5(4, Ovl(3, 1500));

  testing::internal::CaptureStderr();
  int count = CleanupNoReciprocal(tb.t, tb.max).live;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stagefix::Lines(err),
            (std::vector<std::string>{"DATE CleanupNoReciprocal", "DATE CompressListOfOverlaps",
                                      "# sequences=3"}));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Ids(tb[1].ovl3), (Ints{2}));
  EXPECT_EQ(Ids(tb[1].ovl5), (Ints{2}));
  EXPECT_EQ(Ids(tb[2].ovl5), (Ints{1, 4}));
  EXPECT_EQ(Ids(tb[3].ovl3), (Ints{4}));
  EXPECT_EQ(Ids(tb[4].ovl5), (Ints{3}));
  // The compaction drops 4's record of length 0, which leaves its 3' end empty; the
  // records pointing to 4 stay until the next compaction.
  EXPECT_EQ(tb[4].status, -1);
}

TEST(Reciprocity, RemovedPartnerLosesItsOverlapsEvenWhenItListsTheRead) {
  Table tb(3);
  tb.Read(1, 9000).Add3(1, Ovl(2, 3000)).Add5(1, Ovl(3, 3000)).Add5(1, Ovl(2, 100));
  tb.Read(2, 9000).Add3(2, Ovl(1, 3000)).Add5(2, Ovl(1, 100));
  tb.Read(3, 9000).Add3(3, Ovl(1, 3000)).Add5(3, Ovl(1, 100));
  tb[3].status = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CleanupNoReciprocal(tb.t, tb.max).live, 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Ids(tb[1].ovl5), (Ints{2}));
}

TEST(Reciprocity, SelectMarksEveryRecordBackUnlessThePartnerIsRemoved) {
  Table tb(3);
  tb.Read(2, 9000)
      .Add3(2, Ovl(1, 0, 9900, 0, -1))
      .Add3(2, Ovl(3, 500))
      .Add3(2, Ovl(1, 400))
      .Add5(2, Ovl(1, 300));
  SelectReciprocalOverlap(tb.t, 2, 1);
  EXPECT_EQ(Flags(tb[2].ovl3), (Ints{1, 0, 1}));
  EXPECT_EQ(Flags(tb[2].ovl5), (Ints{1}));
  EXPECT_EQ(Lens(tb[2].ovl3), (Ints{0, 500, 400}));  // lengths are not touched

  tb.Read(3, 9000).Add3(3, Ovl(1, 500)).Add5(3, Ovl(1, 500));
  tb[3].status = -1;
  SelectReciprocalOverlap(tb.t, 3, 1);
  EXPECT_EQ(Flags(tb[3].ovl3), (Ints{0}));
  EXPECT_EQ(Flags(tb[3].ovl5), (Ints{0}));
}

}  // namespace
