// Wing check: each read end must be extended by a live partner by at least minwing
// bases; removals cascade over passes until one pass removes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage_fixtures.h"
#include "wings.h"

using stagefix::Ids;
using stagefix::Ovl;
using stagefix::Table;

namespace {

using Strings = std::vector<std::string>;

TEST(Wings, EndWingIsTheLargestCappedWingOfALivePartner) {
  Table tb(4);
  tb.Read(2, 9000).Read(3, 9000).Read(4, 9000);
  tb[3].status = -1;
  struct Case {
    const char *what;
    std::vector<ovlwith_t> list;
    int wing;
  };
  const Case cases[] = {
      {"empty end", {}, 0},
      {"wing capped by the overlap length", {Ovl(2, 800, 9900, 5000)}, 800},
      {"largest of several", {Ovl(2, 5000, 9900, 1200), Ovl(4, 3000, 9900, 2500)}, 2500},
      {"removed partner ignored", {Ovl(3, 5000, 9900, 4000), Ovl(2, 5000, 9900, 1000)}, 1000},
      {"removed overlap (length 0) raises nothing", {Ovl(2, 0, 9900, 5000)}, 0},
      {"negative values count as none", {Ovl(2, -3, 9900, 5000), Ovl(4, 100, 9900, -7)}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OvlListClear(tb[1].ovl3);
    for (const ovlwith_t &o : c.list) tb.Add3(1, o);
    EXPECT_EQ(InitWingsOneEnd(tb.t, tb[1].ovl3), c.wing);
  }
}

TEST(Wings, InitWingsSkipsAbsentAndRemovedReads) {
  Table tb(3);
  tb.Read(1, 9000).Add3(1, Ovl(2, 3000, 9900, 2000)).Add5(1, Ovl(3, 3000, 9900, 1500));
  tb.Read(2, 9000).Add3(2, Ovl(1, 3000, 9900, 2000));
  tb[2].status = -1;
  tb[2].wing3 = 77;
  tb.Add3(3, Ovl(1, 3000, 9900, 2000));  // absent
  tb[3].wing3 = 88;
  testing::internal::CaptureStderr();
  InitWings(tb.t, tb.max);
  EXPECT_EQ(stagefix::Lines(testing::internal::GetCapturedStderr()), (Strings{"DATE InitWings"}));
  EXPECT_EQ(tb[1].wing3, 0);  // its only 3' partner is removed
  EXPECT_EQ(tb[1].wing5, 1500);
  EXPECT_EQ(tb[2].wing3, 77);
  EXPECT_EQ(tb[3].wing3, 88);
}

TEST(Wings, OnePassTestsStoredWingsOnly) {
  Table tb(4);
  tb.Read(1, 9000).Read(2, 9000).Read(3, 9000);
  tb[1].wing3 = 999;  // one less than minwing
  tb[1].wing5 = 5000;
  tb[2].wing3 = 1000;  // exactly minwing
  tb[2].wing5 = 1000;
  tb[3].wing3 = 5000;  // no overlap at its 5' end
  tb[3].wing5 = 0;
  tb[4].wing3 = tb[4].wing5 = 0;  // absent: not tested
  EXPECT_EQ(KeepSequencesAboveMinwing(tb.t, tb.max, 1000), 2);
  EXPECT_EQ(tb[1].status, -1);
  EXPECT_EQ(tb[2].status, 2);
  EXPECT_EQ(tb[3].status, -1);
  EXPECT_EQ(tb[4].status, 0);
  // A removed read is not tested again.
  tb[1].wing3 = 5000;
  EXPECT_EQ(KeepSequencesAboveMinwing(tb.t, tb.max, 1000), 0);
  EXPECT_EQ(tb[1].status, -1);
}

// A chain of reads each of which depends, at its 5' end, on the one before: 3 fails
// at once, 4 (wing exactly minwing, through 3) passes the first pass and goes in the
// second, 5 (through 4; its record of length 0 with a long wing counts for nothing)
// in the third; 1 and 2 extend each other and stay. The dependants have the larger
// identifiers, so the wings must not be recomputed within a pass.
TEST(Wings, CascadeOverSeveralPasses) {
  Table tb(5);
  tb.Read(1, 9000)
      .Add3(1, Ovl(2, 5000, 9900, 3000))
      .Add5(1, Ovl(2, 5000, 9900, 3000))
      .Add5(1, Ovl(5, 4000, 9900, 100));
  tb.Read(2, 9000).Add3(2, Ovl(1, 5000, 9900, 3000)).Add5(2, Ovl(1, 5000, 9900, 3000));
  tb.Read(3, 9000).Add3(3, Ovl(1, 4000, 9900, 999)).Add5(3, Ovl(1, 4000, 9900, 2000));
  tb.Read(4, 9000).Add3(4, Ovl(1, 4000, 9900, 2000)).Add5(4, Ovl(3, 4000, 9900, 1000));
  tb.Read(5, 9000)
      .Add3(5, Ovl(1, 4000, 9900, 2000))
      .Add5(5, Ovl(4, 4000, 9900, 1200))
      .Add5(5, Ovl(2, 0, 9900, 5000));

  testing::internal::CaptureStderr();
  InitWings(tb.t, tb.max);
  int count = IterativeCheckOfWings(tb.t, tb.max, 1000).live;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(stagefix::Lines(err), (Strings{
                                      "DATE InitWings",
                                      "DATE IterativeCheckOfWings",
                                      "CheckOverlaps iteration=1, #edits=1",
                                      "DATE InitWings",
                                      "CheckOverlaps iteration=2, #edits=1",
                                      "DATE InitWings",
                                      "CheckOverlaps iteration=3, #edits=1",
                                      "DATE InitWings",
                                      "CheckOverlaps iteration=4, #edits=0",
                                      "DATE CompressListOfOverlaps",
                                      "# sequences=2",
                                  }));
  EXPECT_EQ(tb[1].status, 2);
  EXPECT_EQ(tb[2].status, 2);
  for (int id : {3, 4, 5}) EXPECT_EQ(tb[id].status, -1) << id;
  // Wings from the last recomputation, and the compacted lists.
  EXPECT_EQ(tb[1].wing5, 3000);
  EXPECT_EQ(tb[5].wing5, 0);
  EXPECT_EQ(Ids(tb[1].ovl5), (std::vector<int>{2}));
}

TEST(Wings, MinwingZeroPassesEveryPresentReadInOnePass) {
  Table tb(3);
  tb.Read(1, 9000).Add3(1, Ovl(2, 5000, 9900, 0)).Add5(1, Ovl(2, 5000, 9900, 0));
  tb.Read(2, 9000).Add3(2, Ovl(1, 5000, 9900, 0)).Add5(2, Ovl(1, 5000, 9900, 0));
  testing::internal::CaptureStderr();
  InitWings(tb.t, tb.max);
  EXPECT_EQ(IterativeCheckOfWings(tb.t, tb.max, 0).live, 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stagefix::MessageLines(err),
            (Strings{"CheckOverlaps iteration=1, #edits=0", "# sequences=2"}));
  EXPECT_EQ(tb[1].status, 2);
  EXPECT_EQ(tb[2].status, 2);
  EXPECT_EQ(tb[3].status, -1);  // absent: removed by the compaction, never tested
}

}  // namespace
