// Redundant and double-linked overlaps: one record per partner at each end (the
// longest, then the most identical, then the earliest), then one per read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "redundant.h"
#include "stage_fixtures.h"

using stagefix::Ids;
using stagefix::Lens;
using stagefix::Ovl;
using stagefix::Table;

namespace {

using Ints = std::vector<int>;

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(Redundant, OrderIsLengthThenIdentityDescending) {
  struct Case {
    int32_t len_a;
    int16_t pci_a;
    int32_t len_b;
    int16_t pci_b;
    int sign;
  };
  const Case cases[] = {
      {5000, 9000, 4000, 9900, -1}, {4000, 9900, 5000, 9000, 1}, {5000, 9900, 5000, 9800, -1},
      {5000, 9800, 5000, 9900, 1},  {5000, 9900, 5000, 9900, 0},
  };
  for (const Case &c : cases) {
    ovlwith_t a = Ovl(1, c.len_a, c.pci_a), b = Ovl(2, c.len_b, c.pci_b);
    EXPECT_EQ(Sign(SortOnDecreasingOvlLen(&a, &b)), c.sign)
        << c.len_a << "/" << c.pci_a << " vs " << c.len_b << "/" << c.pci_b;
  }
}

// Records with equal length and identity keep their order, in short lists and in
// long ones. Record i has length 1000 + 100 (i mod 3) and identity 99.00 for even i,
// 98.00 for odd i; the expected order is the key groups from the largest down, each
// in increasing i.
TEST(Redundant, ListSortIsStable) {
  for (int n : {20, 100}) {
    SCOPED_TRACE(n);
    Table tb(1);
    for (int i = 0; i < n; i++) tb.Add3(1, Ovl(i, 1000 + 100 * (i % 3), i % 2 == 0 ? 9900 : 9800));
    Ints expected;
    for (int mod3 : {2, 1, 0})
      for (int parity : {0, 1})
        for (int i = 0; i < n; i++)
          if (i % 3 == mod3 && i % 2 == parity) expected.push_back(i);
    SortListOnDecreasingOvlLen(tb[1].ovl3);
    EXPECT_EQ(Ids(tb[1].ovl3), expected);
  }
}

// Lists of every length around the short-list limit, sorted already or not, with
// many equal keys and values at the ends of their ranges (negative lengths, the
// lowest and highest pci): the same order as a stable sort by the comparison.
TEST(Redundant, ListSortMatchesAStableSortByTheComparison) {
  std::mt19937 rng(7);
  const int32_t lens[] = {INT32_MIN, -1, 0, 1, 1000, 5000, INT32_MAX};
  const int16_t pcis[] = {INT16_MIN, -1, 0, 9800, 9900, INT16_MAX};
  int sorted_already = 0;
  for (int round = 0; round < 400; round++) {
    const int n = round % 61;
    Table tb(1);
    std::vector<ovlwith_t> want;
    for (int i = 0; i < n; i++) {
      ovlwith_t e = Ovl(i, lens[rng() % 7], pcis[rng() % 6]);
      if (round % 5 == 0) e.len = 5000 - i;  // decreasing: nothing to move
      tb.Add3(1, e);
      want.push_back(e);
    }
    std::stable_sort(want.begin(), want.end(),
                     [](const ovlwith_t &a, const ovlwith_t &b) { return SortOnDecreasingOvlLen(&a, &b) < 0; });
    sorted_already += round % 5 == 0 && n > 1;
    SortListOnDecreasingOvlLen(tb[1].ovl3);
    Ints ids;
    for (const ovlwith_t &e : want) ids.push_back(e.id);
    EXPECT_EQ(Ids(tb[1].ovl3), ids) << "round " << round << ", " << n << " records";
  }
  EXPECT_GT(sorted_already, 0);
}

TEST(Redundant, OneEndKeepsTheFirstRecordOfEachLivePartner) {
  Table tb(5);
  tb.Read(2, 9000).Read(3, 9000).Read(4, 9000);
  tb[4].status = -1;
  tb.Add3(1, Ovl(2, 5000, 9910))
      .Add3(1, Ovl(3, 6000, 9900, 11))
      .Add3(1, Ovl(4, 3000))
      .Add3(1, Ovl(2, 7000, 9800))
      .Add3(1, Ovl(3, 6000, 9900, 22))
      .Add3(1, Ovl(2, 7000, 9950))
      .Add3(1, Ovl(4, 8000));
  TagRedundantOverlapsOneEnd(tb.t, tb[1].ovl3);
  // Sorted: 4/8000, 2/7000/99.50, 2/7000/98.00, 3/6000 (wing 11), 3/6000 (wing
  // 22), 2/5000, 4/3000. Of partner 2 only the longest and most identical is left;
  // of the two equal records of partner 3 the earlier one; records of the removed
  // read 4 are left for the compaction.
  EXPECT_EQ(Ids(tb[1].ovl3), (Ints{4, 2, 2, 3, 3, 2, 4}));
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{8000, 7000, 0, 6000, 0, 0, 3000}));
  EXPECT_EQ(stagefix::At(tb[1].ovl3, 1).pci, 9950);
  EXPECT_EQ(stagefix::At(tb[1].ovl3, 3).wing, 11);
}

TEST(Redundant, TagVisitsEveryReadThenCompacts) {
  Table tb(2);
  // Read 0 is absent: it is sorted and cleaned all the same, and the compaction
  // leaves its list as it is.
  tb.Add5(0, Ovl(1, 100)).Add5(0, Ovl(1, 300));
  tb.Read(1, 9000).Add3(1, Ovl(2, 2000)).Add3(1, Ovl(2, 3000)).Add5(1, Ovl(2, 1000));
  tb.Read(2, 9000)
      .Add3(2, Ovl(1, 1500))
      .Add5(2, Ovl(1, 1000))
      .Add5(2, Ovl(1, 4000))
      .Add5(2, Ovl(1, 2500));
  testing::internal::CaptureStderr();
  EXPECT_EQ(TagRedundantOverlaps(tb.t, tb.max).live, 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stagefix::Lines(err),
            (std::vector<std::string>{"DATE TagRedundantHits", "DATE CompressListOfOverlaps",
                                      "# sequences=2"}));
  EXPECT_EQ(Lens(tb[0].ovl5), (Ints{300, 0}));
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{3000}));
  EXPECT_EQ(Lens(tb[2].ovl5), (Ints{4000}));
}

TEST(Redundant, DoubleLinkKeepsTheLongerEndAndThe3PrimeOnATie) {
  Table tb(5);
  tb.Read(1, 9000).Add3(1, Ovl(2, 4000)).Add5(1, Ovl(2, 4000));
  tb.Read(2, 9000).Add3(2, Ovl(1, 3000)).Add5(2, Ovl(1, 4000));
  // One record already removed: nothing changes. Partner 4 is removed, which this
  // stage does not look at.
  tb.Read(3, 9000)
      .Add3(3, Ovl(1, 0))
      .Add3(3, Ovl(4, 1000))
      .Add5(3, Ovl(1, 2000))
      .Add5(3, Ovl(4, 1500));
  // A removed read is left alone.
  tb.Read(4, 9000).Add3(4, Ovl(1, 3000)).Add5(4, Ovl(1, 4000));
  tb[4].status = -1;
  // The largest identifier, two double links.
  tb.Read(5, 9000)
      .Add3(5, Ovl(1, 5000))
      .Add3(5, Ovl(2, 100))
      .Add5(5, Ovl(2, 200))
      .Add5(5, Ovl(1, 1000));

  testing::internal::CaptureStderr();
  EXPECT_EQ(RemoveDoubleLinked(tb.t, tb.max).live, -1);
  std::string err = testing::internal::GetCapturedStderr();
  // No compaction: the removed records stay in the lists with length 0.
  EXPECT_EQ(stagefix::Lines(err),
            (std::vector<std::string>{"DATE RemoveDoubleLinked (keeping longest one)"}));
  EXPECT_EQ(Lens(tb[1].ovl3), (Ints{4000}));
  EXPECT_EQ(Lens(tb[1].ovl5), (Ints{0}));
  EXPECT_EQ(Lens(tb[2].ovl3), (Ints{0}));
  EXPECT_EQ(Lens(tb[2].ovl5), (Ints{4000}));
  EXPECT_EQ(Lens(tb[3].ovl3), (Ints{0, 0}));
  EXPECT_EQ(Lens(tb[3].ovl5), (Ints{2000, 1500}));
  EXPECT_EQ(Lens(tb[4].ovl3), (Ints{3000}));
  EXPECT_EQ(Lens(tb[4].ovl5), (Ints{4000}));
  EXPECT_EQ(Lens(tb[5].ovl3), (Ints{5000, 0}));
  EXPECT_EQ(Lens(tb[5].ovl5), (Ints{200, 0}));
}

// The rule read plainly, on random lists of every length (short ones, and ones longer
// than the set on the stack holds): the first record of a partner, in sorted order,
// with a non-zero length and a partner in play, removes every later record of it.
TEST(Redundant, RandomListsGiveWhatThePlainRuleGives) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; round++) {
    const int n = round < 300 ? static_cast<int>(rng() % 40) : 100 + static_cast<int>(rng() % 400);
    const int partners = 1 + static_cast<int>(rng() % (n + 1));
    Table tb(static_cast<uint32_t>(partners + 1));
    tb.Read(0, 9000);
    for (int p = 1; p <= partners; p++) {
      tb.Read(p, 9000);
      if (rng() % 10 == 0) tb[p].status = -1;
    }
    for (int k = 0; k < n; k++)
      tb.Add3(0, Ovl(1 + static_cast<int>(rng() % partners), (rng() % 8 == 0) ? 0 : 100 * static_cast<int>(1 + rng() % 5),
                     static_cast<int16_t>(9700 + rng() % 3)));
    // The reference: sorted as the stage sorts, then the rule, pair by pair.
    std::vector<ovlwith_t> ref(OvlData(tb[0].ovl3), OvlData(tb[0].ovl3) + n);
    std::stable_sort(ref.begin(), ref.end(), [](const ovlwith_t &a, const ovlwith_t &b) {
      return a.len != b.len ? a.len > b.len : a.pci > b.pci;
    });
    for (int i = 0; i < n; i++) {
      if (ref[i].len == 0 || tb[ref[i].id].status == -1) continue;
      for (int j = i + 1; j < n; j++)
        if (ref[j].id == ref[i].id) ref[j].len = 0;
    }
    TagRedundantOverlapsOneEnd(tb.t, tb[0].ovl3, 0);
    ASSERT_EQ(OvlCount(tb[0].ovl3), static_cast<unsigned>(n));
    for (int k = 0; k < n; k++) {
      EXPECT_EQ(OvlData(tb[0].ovl3)[k].id, ref[k].id) << "round " << round << ", record " << k;
      EXPECT_EQ(OvlData(tb[0].ovl3)[k].len, ref[k].len) << "round " << round << ", record " << k;
    }
  }
}

}  // namespace
