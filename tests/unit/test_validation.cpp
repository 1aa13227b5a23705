// Best-overlap validation: at each read end the overlaps consistent with the longest
// one are selected; reads decide in decreasing portance and their selections bind
// their partners.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "stage_fixtures.h"
#include "validation.h"

using stagefix::Flags;
using stagefix::Ids;
using stagefix::Lens;
using stagefix::MessageLines;
using stagefix::Ovl;
using stagefix::Table;

namespace {

using Ints = std::vector<int>;
using Strings = std::vector<std::string>;

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(Validation, PortanceOrderIsDescending) {
  portance_t a = {1, 12000}, b = {2, 11000}, c = {3, 12000};
  EXPECT_EQ(Sign(SortPortanceDecreasing(&a, &b)), -1);
  EXPECT_EQ(Sign(SortPortanceDecreasing(&b, &a)), 1);
  EXPECT_EQ(Sign(SortPortanceDecreasing(&a, &c)), 0);
}

// Reads 1..60 have portance 10000 + 100 (id mod 3); read 61 ties with the largest
// group through its wings. Equal portances must keep increasing identifier order.
TEST(Validation, InitPortanceOrdersLiveReadsStably) {
  Table tb(63);
  for (int id = 1; id <= 60; id++) tb.Read(id, 10000 + 100 * (id % 3));
  tb.Read(61, 9000);
  tb[61].wing3 = 500;
  tb[61].wing5 = 700;
  tb.Read(62, 50000);
  tb[62].status = -1;
  tb[63].wing3 = 90000;  // absent

  portance_t *order = nullptr;
  InitPortance(&order, 61, tb.t, tb.max);
  ASSERT_NE(order, nullptr);
  Ints expected;
  for (int mod3 : {2, 1, 0}) {
    for (int id = 1; id <= 60; id++)
      if (id % 3 == mod3) expected.push_back(id);
    if (mod3 == 2) expected.push_back(61);
  }
  Ints got;
  for (int k = 0; k < 61; k++) got.push_back(order[k].id);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(order[20].id, 61);
  EXPECT_EQ(order[20].portance, 10200);
  free(order);
}

std::string ValidateEnd(Table &tb, ovllist_t *list, int self, const char *label) {
  testing::internal::CaptureStderr();
  ValidateOverlapsOneEnd(tb.t, list, self, label);
  return testing::internal::GetCapturedStderr();
}

TEST(Validation, SingleRecordIsSelectedOnBothSides) {
  Table tb(2);
  tb.Read(1, 12000).Add3(1, Ovl(2, 5000));
  tb.Read(2, 12000).Add3(2, Ovl(1, 5000)).Add5(2, Ovl(1, 300));
  EXPECT_EQ(ValidateEnd(tb, tb[1].ovl3, 1, "3"), "3: 1 => 2 (best=2), selected=1, len=5000\n");
  EXPECT_EQ(Flags(tb[1].ovl3), (Ints{1}));
  EXPECT_EQ(Flags(tb[2].ovl3), (Ints{1}));
  EXPECT_EQ(Flags(tb[2].ovl5), (Ints{1}));
}

// The best record's partner 2 lists 3 (at its 5' end) but not 4: the overlap with 3
// is consistent, the one with 4 is not.
TEST(Validation, OtherRecordsMustOverlapTheBestPartner) {
  Table tb(4);
  tb.Read(1, 12000).Add5(1, Ovl(3, 8000)).Add5(1, Ovl(4, 7000)).Add5(1, Ovl(2, 9000));
  tb.Read(2, 12000).Add3(2, Ovl(1, 9000)).Add5(2, Ovl(3, 100));
  tb.Read(3, 12000).Add3(3, Ovl(1, 8000));
  tb.Read(4, 12000).Add3(4, Ovl(1, 7000));
  EXPECT_EQ(ValidateEnd(tb, tb[1].ovl5, 1, "5"),
            "5: 1 => 2 (best=2), selected=1, len=9000\n"
            "5: 1 => 3 (best=2), selected=1, len=8000\n"
            "5: 1 => 4 (best=2), selected=-1, len=7000\n");
  EXPECT_EQ(Ids(tb[1].ovl5), (Ints{2, 3, 4}));  // left sorted
  EXPECT_EQ(Lens(tb[1].ovl5), (Ints{9000, 8000, 0}));
  EXPECT_EQ(Flags(tb[1].ovl5), (Ints{1, 1, -1}));
  EXPECT_EQ(Flags(tb[3].ovl3), (Ints{1}));
  EXPECT_EQ(Flags(tb[4].ovl3), (Ints{0}));
}

TEST(Validation, OnEqualLengthsTheHigherIdentityIsBest) {
  Table tb(3);
  tb.Read(1, 12000).Add3(1, Ovl(2, 8000, 9800)).Add3(1, Ovl(3, 8000, 9900));
  tb.Read(2, 12000);
  tb.Read(3, 12000);
  EXPECT_EQ(ValidateEnd(tb, tb[1].ovl3, 1, "3"),
            "3: 1 => 3 (best=3), selected=1, len=8000\n"
            "3: 1 => 2 (best=3), selected=-1, len=8000\n");
}

// The best partner 2 was removed (by the counting pass of the last compaction): the
// undecided record with 4 is rejected although 2 lists 4; the record with 3, selected
// earlier from read 3's side, stays although 2 does not list 3.
TEST(Validation, RemovedBestPartnerAndEarlierSelections) {
  Table tb(4);
  tb.Read(1, 12000).Add3(1, Ovl(2, 9000)).Add3(1, Ovl(3, 8000, 9900, 0, 1)).Add3(1, Ovl(4, 7000));
  tb.Read(2, 12000).Add3(2, Ovl(4, 100)).Add5(2, Ovl(1, 9000));
  tb[2].status = -1;
  tb.Read(3, 12000).Add5(3, Ovl(1, 8000, 9900, 0, 1));
  tb.Read(4, 12000).Add5(4, Ovl(1, 7000));
  EXPECT_EQ(ValidateEnd(tb, tb[1].ovl3, 1, "3"),
            "3: 1 => 2 (best=2), selected=1, len=9000\n"
            "3: 1 => 3 (best=2), selected=1, len=8000\n"
            "3: 1 => 4 (best=2), selected=-1, len=7000\n");
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{9000, 8000, 0}));
  EXPECT_EQ(Flags(tb[2].ovl5), (Ints{0}));  // a removed partner is not marked
}

TEST(Validation, EndWithoutLiveRecordsPrintsNothing) {
  Table tb(2);
  tb.Read(1, 12000).Add3(1, Ovl(2, 0, 9900, 0, -1));
  EXPECT_EQ(ValidateEnd(tb, tb[1].ovl3, 1, "3"), "");
  EXPECT_EQ(ValidateEnd(tb, tb[1].ovl5, 1, "5"), "");
}

// Four reads. At read 1's 3' end the best partner 2 does not overlap 3, so read 1
// rejects its overlap with 3 unless read 3 decided first and selected it. Read 4's
// overlap with 2 is inconsistent with its best (3) but read 2 selects it first.
Table Quartet() {
  Table tb(4);
  tb.Read(1, 10000).Add3(1, Ovl(2, 9000)).Add3(1, Ovl(3, 8000)).Add5(1, Ovl(4, 7000));
  tb.Read(2, 10000).Add3(2, Ovl(4, 6000)).Add5(2, Ovl(1, 9000));
  tb.Read(3, 10000).Add3(3, Ovl(4, 6500)).Add5(3, Ovl(1, 8000));
  tb.Read(4, 10000).Add3(4, Ovl(1, 7000)).Add5(4, Ovl(2, 6000)).Add5(4, Ovl(3, 6500));
  return tb;
}

Strings Validate(Table &tb, int count, Ints *visit) {
  portance_t *order = nullptr;
  InitPortance(&order, count, tb.t, tb.max);
  for (int k = 0; k < count; k++) visit->push_back(order[k].id);
  testing::internal::CaptureStderr();
  ValidateOverlaps(tb.t, tb.max, order, count);
  std::string err = testing::internal::GetCapturedStderr();
  free(order);
  return stagefix::Lines(err);
}

TEST(Validation, EqualPortancesDecideInIdentifierOrder) {
  Table tb = Quartet();
  Ints visit;
  Strings err = Validate(tb, 4, &visit);
  EXPECT_EQ(visit, (Ints{1, 2, 3, 4}));
  EXPECT_EQ(err, (Strings{
                     "DATE ValidateOverlaps",
                     "3: 1 => 2 (best=2), selected=1, len=9000",
                     "3: 1 => 3 (best=2), selected=-1, len=8000",
                     "5: 1 => 4 (best=4), selected=1, len=7000",
                     "3: 2 => 4 (best=4), selected=1, len=6000",
                     "5: 2 => 1 (best=1), selected=1, len=9000",
                     "3: 3 => 4 (best=4), selected=1, len=6500",
                     "5: 3 => 1 (best=1), selected=1, len=8000",
                     "3: 4 => 1 (best=1), selected=1, len=7000",
                     "5: 4 => 3 (best=3), selected=1, len=6500",
                     "5: 4 => 2 (best=3), selected=1, len=6000",
                     "DATE CompressListOfOverlaps",
                     "# sequences=4",
                 }));
  // Read 3 selected its record of read 1 after read 1 had rejected it: the length
  // 0 still drops it. Read 3 keeps its own one-sided record for the reciprocity
  // cleanup to remove.
  EXPECT_EQ(Ids(tb[1].ovl3), (Ints{2}));
  EXPECT_EQ(Ids(tb[3].ovl5), (Ints{1}));
  EXPECT_EQ(Ids(tb[4].ovl5), (Ints{3, 2}));
}

TEST(Validation, HigherPortanceDecidesFirstAndBindsItsPartners) {
  Table tb = Quartet();
  tb[3].wing3 = 1;
  Ints visit;
  Strings err = Validate(tb, 4, &visit);
  EXPECT_EQ(visit, (Ints{3, 1, 2, 4}));
  ASSERT_GE(err.size(), 6u);
  EXPECT_EQ(err[1], "3: 3 => 4 (best=4), selected=1, len=6500");
  EXPECT_EQ(err[2], "5: 3 => 1 (best=1), selected=1, len=8000");
  EXPECT_EQ(err[3], "3: 1 => 2 (best=2), selected=1, len=9000");
  EXPECT_EQ(err[4], "3: 1 => 3 (best=2), selected=1, len=8000");
  EXPECT_EQ(Ids(tb[1].ovl3), (Ints{2, 3}));
}

TEST(Validation, RemovedReadsInTheOrderAreNotValidated) {
  Table tb = Quartet();
  portance_t *order = nullptr;
  InitPortance(&order, 4, tb.t, tb.max);
  // Read 3 removed after the order was built: its lists are not validated, and the
  // records of the others pointing to it are dropped with the rest.
  tb[3].status = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ValidateOverlaps(tb.t, tb.max, order, 4).live, 3);
  Strings err = MessageLines(testing::internal::GetCapturedStderr());
  free(order);
  for (const std::string &line : err) EXPECT_EQ(line.find(": 3 =>"), std::string::npos) << line;
  EXPECT_EQ(Ids(tb[4].ovl5), (Ints{2}));
}

}  // namespace
