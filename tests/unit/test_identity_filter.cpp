// Identity filter: an overlap clearly below its end's best identity goes unless the
// partner's own record of it is close enough to the partner's best.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity_filter.h"
#include "stage_fixtures.h"

using stagefix::Ids;
using stagefix::Lens;
using stagefix::Ovl;
using stagefix::Table;

namespace {

using Ints = std::vector<int>;

TEST(IdentityFilter, DeltaIsHundredthsTruncatedInSinglePrecision) {
  struct Case {
    float deltapci;
    int16_t delta;
  };
  const Case cases[] = {
      {3.0f, 300},
      {2.5f, 250},
      {0.0f, 0},
      // 2.1f is 2.0999999; times 100 in single precision gives 209.99998.
      {2.1f, 209},
      // 0.53f times 100 rounds to 52.999996 in single precision.
      {0.53f, 52},
      // 0.29f is 0.28999999; in single precision the product rounds up to 29
      // (in double precision it would stay below and truncate to 28).
      {0.29f, 29},
      // 40000 does not fit 16 bits and wraps.
      {400.0f, -25536},
  };
  for (const Case &c : cases) EXPECT_EQ(IdentityDelta(c.deltapci), c.delta) << c.deltapci;
}

struct Rec {
  int32_t id;
  int16_t pci;
  int32_t len;
};

// Read 1 holds one overlap with read 2 at its 3' end (best 9900, delta 300: the
// threshold is 9600); read 2's lists are given per case.
struct ReciprocalCase {
  const char *what;
  int16_t pci;  // of read 1's overlap
  int16_t partner_status;
  int16_t best3, best5;  // read 2's
  std::vector<Rec> ovl3, ovl5;
  int expected_len;  // of read 1's overlap afterwards
  Ints expected3, expected5;  // lengths of read 2's records afterwards
};

ovllist_t *Fill(ovllist_t *list, const std::vector<Rec> &recs) {
  for (const Rec &r : recs) {
    ovlwith_t o = Ovl(r.id, r.len, r.pci);
    OvlListPush(list, o);
  }
  return list;
}

TEST(IdentityFilter, OneEndAndTheReciprocalLookup) {
  const ReciprocalCase cases[] = {
      {"at the threshold: no lookup, kept without any record back", 9600, 0, 9900, 9900, {}, {},
       4000, {}, {}},
      {"below, partner removed", 9599, -1, 9900, 9900, {{1, 9599, 3000}}, {}, 0, {3000}, {}},
      {"below, record back at the partner's threshold: both kept", 9500, 0, 9805, 0,
       {{1, 9505, 3000}}, {}, 4000, {3000}, {}},
      {"below, record back below the partner's threshold: both removed", 9500, 0, 9900, 0,
       {{1, 9495, 3000}}, {}, 0, {0}, {}},
      {"candidates 10 hundredths away are no record back and stay", 9500, 0, 9000, 9000,
       {{1, 9510, 3000}, {1, 9490, 3000}}, {}, 0, {3000, 3000}, {}},
      {"a candidate of length 0 fails", 9500, 0, 9000, 9000, {{1, 9500, 0}}, {}, 0, {0}, {}},
      {"other partners and far identities are passed over; 9 away matches", 9500, 0, 9400, 0,
       {{3, 9500, 3000}, {1, 9700, 3000}, {1, 9491, 3000}}, {}, 4000, {3000, 3000, 3000}, {}},
      {"3' list first: its failing candidate goes even when the 5' one saves", 9599, 0, 9900,
       9600, {{1, 9590, 3000}}, {{1, 9595, 3000}}, 4000, {0}, {3000}},
      {"only the first candidate of a list is considered", 9599, 0, 9900, 9900,
       {{1, 9595, 3000}, {1, 9605, 3000}}, {}, 0, {0, 3000}, {}},
      {"a failing 5' candidate is removed too", 9500, 0, 9900, 9900, {}, {{1, 9500, 3000}}, 0,
       {}, {0}},
      {"an acceptable 3' candidate ends the search before the 5' list", 9500, 0, 9500, 9900,
       {{1, 9500, 3000}}, {{1, 9500, 3000}}, 4000, {3000}, {3000}},
  };
  for (const ReciprocalCase &c : cases) {
    SCOPED_TRACE(c.what);
    Table tb(2);
    tb.Read(1, 12000).Add3(1, Ovl(2, 4000, c.pci));
    tb.Read(2, 12000);
    tb[2].status = c.partner_status;
    tb[2].bestpci3 = c.best3;
    tb[2].bestpci5 = c.best5;
    Fill(tb[2].ovl3, c.ovl3);
    Fill(tb[2].ovl5, c.ovl5);
    CleanupBasedOnIdentityOneEnd(tb.t, tb[1].ovl3, 9900, 300, 1);
    EXPECT_EQ(Lens(tb[1].ovl3), (Ints{c.expected_len}));
    EXPECT_EQ(Lens(tb[2].ovl3), c.expected3);
    EXPECT_EQ(Lens(tb[2].ovl5), c.expected5);
  }
}

TEST(IdentityFilter, ThresholdIsComputedIn16Bits) {
  Table tb(2);
  tb.Read(1, 12000).Add3(1, Ovl(2, 4000, 9000));
  tb.Read(2, 12000);
  // 9900 - (-30000) = 39900 wraps to -25636: no identity lies below it.
  CleanupBasedOnIdentityOneEnd(tb.t, tb[1].ovl3, 9900, -30000, 1);
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{4000}));
}

// deltapci 2.1 gives 209, so with best 9900 the threshold is 9691: an overlap at 9690
// is examined (and goes, having no record back), one at 9691 is not.
TEST(IdentityFilter, StageUsesTheTruncatedDelta) {
  Table tb(2);
  tb.Read(1, 12000).Add3(1, Ovl(2, 5000, 9900)).Add3(1, Ovl(2, 4000, 9691))
      .Add3(1, Ovl(2, 3000, 9690)).Add5(1, Ovl(2, 5000, 9900));
  tb[1].bestpci3 = 9900;
  tb[1].bestpci5 = 9900;
  tb.Read(2, 12000).Add3(2, Ovl(1, 5000, 9900)).Add5(2, Ovl(1, 5000, 9900));
  tb[2].bestpci3 = 9900;
  tb[2].bestpci5 = 9900;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CleanupBasedOnIdentity(tb.t, tb.max, 2.1f).live, 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stagefix::Lines(err),
            (std::vector<std::string>{"DATE CleanupBasedOnIdentity", "DATE CompressListOfOverlaps",
                                      "# sequences=2"}));
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{5000, 4000}));
}

// Reads are filtered in increasing identifier order, so read 1's lookup decides the
// pair first: it removes read 2's record q, which is then skipped in read 2's turn.
// Visited the other way round, q's own lookup would have found read 1's 5' record
// acceptable and kept q.
TEST(IdentityFilter, LowerIdentifierDecidesFirst) {
  Table tb(2);
  tb.Read(1, 12000)
      .Add3(1, Ovl(2, 5000, 9500))   // p: below 9600
      .Add3(1, Ovl(2, 1000, 9900))
      .Add5(1, Ovl(2, 4000, 9495));  // p': not below 9200
  tb[1].bestpci3 = 9900;
  tb[1].bestpci5 = 9500;
  tb.Read(2, 12000)
      .Add3(2, Ovl(1, 5000, 9498))   // q: below 9600
      .Add3(2, Ovl(1, 2000, 9900))
      .Add5(2, Ovl(1, 3000, 9900));
  tb[2].bestpci3 = 9900;
  tb[2].bestpci5 = 9900;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CleanupBasedOnIdentity(tb.t, tb.max, 3.0f).live, 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{1000}));
  EXPECT_EQ(Lens(tb[1].ovl5), (Ints{4000}));
  EXPECT_EQ(Lens(tb[2].ovl3), (Ints{2000}));
  EXPECT_EQ(Lens(tb[2].ovl5), (Ints{3000}));
}

// Every present read up to the largest identifier is filtered; an absent read is not
// (the compaction leaves its lists alone, so its record shows whether it was).
TEST(IdentityFilter, FiltersUpToTheLargestIdentifierAndSkipsAbsentReads) {
  Table tb(3);
  tb.Add3(1, Ovl(2, 5000, 9000));
  tb[1].bestpci3 = 9900;
  tb.Read(2, 12000).Add3(2, Ovl(3, 5000, 9900)).Add5(2, Ovl(3, 5000, 9900));
  tb[2].bestpci3 = tb[2].bestpci5 = 9900;
  tb.Read(3, 12000)
      .Add3(3, Ovl(2, 5000, 9900))
      .Add3(3, Ovl(2, 3000, 9000))  // no record back within 9 hundredths
      .Add5(3, Ovl(2, 5000, 9900));
  tb[3].bestpci3 = tb[3].bestpci5 = 9900;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CleanupBasedOnIdentity(tb.t, tb.max, 3.0f).live, 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{5000}));
  EXPECT_EQ(Lens(tb[3].ovl3), (Ints{5000}));
  EXPECT_EQ(Ids(tb[2].ovl3), (Ints{3}));
}

}  // namespace
