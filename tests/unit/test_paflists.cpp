// The lists of a PAF load: lines held in commit order, then laid out list by list.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "general/hugemem.h"
#include "paflists.h"

namespace {

// Lines for many lists in a shuffled order, among them a list longer than a block,
// lists of reads in every bucket, and reads beyond the first table (names the reads
// lack, numbered after them): each list gets its lines in the order they were held,
// field for field, undecided, in one piece of memory that no one frees.
TEST(PafLists, EachListHoldsItsLinesInTheOrderTheyCame) {
  const uint32_t max = 200, grown = 1000;
  seqovl_t *table;
  UT_array **regions = nullptr;
  NewReadTable(max, &table, &regions, false);
  paflists_t p;
  PafListsInit(&p, max);

  std::mt19937 rng(7);
  std::vector<std::pair<int32_t, int>> order;  // (read, end) of each line, in turn
  for (int32_t q = 0; q <= static_cast<int32_t>(max); q += 3)
    for (int k = 0; k < 1 + q % 5; k++) order.push_back({q, k % 2 == 0 ? 3 : 5});
  for (uint32_t k = 0; k < kPafListBlockEntries + 5; k++) order.push_back({7, 3});
  for (uint32_t k = 0; k < kPafListBlockEntries; k++) order.push_back({8, 5});  // a block exactly
  std::shuffle(order.begin(), order.end(), rng);
  std::map<std::pair<int32_t, int>, std::vector<ovlwith_t>> want;
  int32_t seq = 0;
  auto add = [&](int32_t q, int end) {
    const ovlwith_t e = {seq % 977, 1000 + seq, {seq}, static_cast<int16_t>(9000 + seq % 1000), kSelected, 0};
    seq++;
    PafListsAdd(&p, q, end, e);
    ovlwith_t kept = e;
    kept.flag = kUndecided;
    want[{q, end}].push_back(kept);
  };
  for (const auto &o : order) add(o.first, o.second);
  // Reads numbered after the table's: the table grows before the layout.
  for (int k = 0; k < 40; k++) add(k % 2 == 0 ? 250 : 1000, k % 3 == 0 ? 5 : 3);
  GrowReadTable(max, grown, &table, &regions);

  PafListsLayOut(&p, table);
  EXPECT_TRUE(p.buckets.empty());
  EXPECT_TRUE(p.count.empty());
  for (uint32_t q = 0; q <= grown; q++) {
    for (int end : {3, 5}) {
      const ovllist_t *list = end == 3 ? table[q].ovl3 : table[q].ovl5;
      auto it = want.find({static_cast<int32_t>(q), end});
      if (it == want.end()) {
        ASSERT_EQ(OvlCount(list), 0u) << "read " << q << " end " << end;
        continue;
      }
      const std::vector<ovlwith_t> &w = it->second;
      ASSERT_EQ(OvlCount(list), w.size()) << "read " << q << " end " << end;
      EXPECT_TRUE(InHugeMemory(OvlData(list)));
      const ovlwith_t *e = OvlData(list);
      for (size_t i = 0; i < w.size(); i++) {
        ASSERT_EQ(e[i].wing, w[i].wing) << "read " << q << " end " << end << " entry " << i;
        EXPECT_EQ(e[i].id, w[i].id);
        EXPECT_EQ(e[i].len, w[i].len);
        EXPECT_EQ(e[i].pci, w[i].pci);
        EXPECT_EQ(e[i].flag, kUndecided);
      }
    }
  }
}

// A million reads: buckets of 16384 reads, the most whose lists a held line can name;
// lines of the first and last reads of buckets reach their own lists.
TEST(PafLists, ReadsAtTheEdgesOfTheWidestBucketsReachTheirLists) {
  const uint32_t max = (1u << 20) - 1;
  seqovl_t *table;
  UT_array **regions = nullptr;
  NewReadTable(max, &table, &regions, false);
  paflists_t p;
  PafListsInit(&p, max);
  EXPECT_EQ(p.shift, 14u);
  const int32_t reads[] = {0, 16383, 16384, 16385, 32767, static_cast<int32_t>(max)};
  int32_t seq = 0;
  for (int round = 0; round < 3; round++)
    for (int32_t q : reads)
      for (int end : {3, 5}) {
        const ovlwith_t e = {q, 1000 + seq, {seq}, static_cast<int16_t>(10000 - seq), 0, 0};
        PafListsAdd(&p, q, end, e);
        seq++;
      }
  PafListsLayOut(&p, table);
  seq = 0;
  for (int round = 0; round < 3; round++)
    for (int32_t q : reads)
      for (int end : {3, 5}) {
        const ovllist_t *list = end == 3 ? table[q].ovl3 : table[q].ovl5;
        ASSERT_EQ(OvlCount(list), 3u) << "read " << q << " end " << end;
        const ovlwith_t &e = OvlData(list)[round];
        EXPECT_EQ(e.id, q);
        EXPECT_EQ(e.wing, seq);
        EXPECT_EQ(e.pci, 10000 - seq);
        seq++;
      }
  EXPECT_EQ(OvlCount(table[1].ovl3), 0u);
  EXPECT_EQ(OvlCount(table[16382].ovl5), 0u);
}

// A load that holds no line leaves the lists as they are.
TEST(PafLists, NoLineLeavesTheListsEmpty) {
  seqovl_t *table;
  UT_array **regions = nullptr;
  NewReadTable(10, &table, &regions, false);
  paflists_t p;
  PafListsInit(&p, 10);
  PafListsLayOut(&p, table);
  for (uint32_t q = 0; q <= 10; q++) {
    EXPECT_EQ(OvlCount(table[q].ovl3), 0u);
    EXPECT_EQ(OvlCount(table[q].ovl5), 0u);
  }
}

}  // namespace
