// The read table: allocation, reset, and the refusal of a table that cannot fit.
#include <gtest/gtest.h>

#include "general/hugemem.h"
#include "readtable.h"

namespace {

TEST(ReadTable, AllocateModeGivesEmptyListsAndResetModeKeepsRegionsAndQlen) {
  seqovl_t *table;
  UT_array **regions;
  NewReadTable(3, &table, &regions);
  for (uint32_t id = 0; id <= 3; id++) {
    EXPECT_EQ(table[id].seqlen, 0);
    EXPECT_EQ(table[id].status, 0);
    EXPECT_EQ(table[id].slice, -1);
    EXPECT_EQ(OvlCount(table[id].ovl3), 0u);
    EXPECT_EQ(OvlCount(table[id].ovl5), 0u);
    EXPECT_EQ(utarray_len(regions[id]), 0u);
    EXPECT_NE(table[id].ovl3, table[id].ovl5);
  }
  ovlwith_t e = {2, 500, {100}, 9900, 0, 0};
  for (int i = 0; i < 20; i++) OvlListPush(table[1].ovl3, e);
  OvlListPush(table[1].ovl5, e);
  region_t r = {10, 400};
  utarray_push_back(regions[1], &r);
  table[1].qlen = 777;
  table[1].seqlen = 777;
  table[1].status = 2;
  table[1].slice = 4;
  table[1].bestpci3 = 9900;
  table[1].wing5 = 100;
  ovllist_t *list = table[1].ovl3;
  InitDataStruct(table, regions, 3, 0);
  EXPECT_EQ(table[1].ovl3, list);  // the same array, emptied
  EXPECT_EQ(OvlCount(table[1].ovl3), 0u);
  EXPECT_EQ(OvlCount(table[1].ovl5), 0u);
  EXPECT_EQ(table[1].seqlen, 0);
  EXPECT_EQ(table[1].status, 0);
  EXPECT_EQ(table[1].slice, -1);
  EXPECT_EQ(table[1].bestpci3, 0);
  EXPECT_EQ(table[1].wing5, 0);
  EXPECT_EQ(table[1].qlen, 777);
  ASSERT_EQ(utarray_len(regions[1]), 1u);
  EXPECT_EQ(static_cast<region_t *>(utarray_eltptr(regions[1], 0))->end, 400);
}

// A run without anchor regions: the same records and lists, and no region lists.
TEST(ReadTable, WithoutRegionsTheListsAreThereAndTheRegionsAreNot) {
  seqovl_t *table;
  UT_array **regions = reinterpret_cast<UT_array **>(&table);  // anything but null
  NewReadTable(300, &table, &regions, false);
  EXPECT_EQ(regions, nullptr);
  for (uint32_t id = 0; id <= 300; id++) {
    EXPECT_EQ(table[id].slice, -1);
    ASSERT_EQ(OvlCount(table[id].ovl3), 0u);
    ASSERT_EQ(OvlCount(table[id].ovl5), 0u);
  }
  ovlwith_t e = {2, 500, {100}, 9900, 0, 0};
  OvlListPush(table[300].ovl5, e);
  EXPECT_EQ(OvlCount(table[300].ovl5), 1u);
  EXPECT_LT(ReadTableBytes(300, false), ReadTableBytes(300, true));
}

TEST(ReadTable, AnOverlapRecordStaysSmall) {
  EXPECT_LE(sizeof(ovlwith_t), 24u);
  EXPECT_LE(ReadTableBytes(0), 256u);
}

// An empty list adopts a run (memory from HugeAlloc) as its storage, without a copy;
// once full, it moves to the heap as entries come one by one, or as another run
// does, its entries kept in order.
TEST(ReadTable, AListOnARunMovesToTheHeapWhenItOutgrowsIt) {
  seqovl_t *table;
  UT_array **regions = nullptr;
  NewReadTable(2, &table, &regions, false);
  auto entry = [](int k) { return ovlwith_t{k, 100 + k, {k}, 9000, 0, 0}; };
  for (ovllist_t *list : {table[1].ovl3, table[2].ovl5}) {
    ovlwith_t *run = static_cast<ovlwith_t *>(HugeAlloc(3 * sizeof(ovlwith_t)));
    ASSERT_NE(run, nullptr);
    for (int k = 0; k < 3; k++) run[k] = entry(k);
    OvlListTakeRun(list, run, 3);
    EXPECT_EQ(OvlData(list), run);
    if (list == table[1].ovl3) {
      for (int k = 3; k < 40; k++) OvlListPush(list, entry(k));
    } else {
      ovlwith_t more[37];
      for (int k = 3; k < 40; k++) more[k - 3] = entry(k);
      OvlListTakeRun(list, more, 37);
    }
    ASSERT_EQ(OvlCount(list), 40u);
    EXPECT_FALSE(InHugeMemory(OvlData(list)));
    for (int k = 0; k < 40; k++) EXPECT_EQ(OvlData(list)[k].len, 100 + k) << k;
  }
}

// Packed, the lists of the reads in play lie end to end in read order (3' then 5'),
// with the entries they held; a list on the heap or on a run moves alike; the lists
// of removed reads and of absent ones stay where they were.
TEST(ReadTable, PackedListsLieEndToEndWithTheirEntries) {
  seqovl_t *table;
  UT_array **regions = nullptr;
  NewReadTable(4, &table, &regions, false);
  auto entry = [](int read, int k) { return ovlwith_t{k, 1000 * read + k, {k}, 9000, 0, 0}; };
  const int counts[5][2] = {{0, 0}, {3, 2}, {5, 1}, {2, 4}, {1, 1}};
  for (int read = 1; read <= 4; read++) {
    table[read].seqlen = 5000;
    // Read 1's 3' list on a run; the others on the heap.
    if (read == 1) {
      ovlwith_t *run = static_cast<ovlwith_t *>(HugeAlloc(3 * sizeof(ovlwith_t)));
      ASSERT_NE(run, nullptr);
      for (int k = 0; k < 3; k++) run[k] = entry(read, k);
      OvlListTakeRun(table[read].ovl3, run, 3);
    } else {
      for (int k = 0; k < counts[read][0]; k++) OvlListPush(table[read].ovl3, entry(read, k));
    }
    for (int k = 0; k < counts[read][1]; k++) OvlListPush(table[read].ovl5, entry(read, 100 + k));
  }
  table[3].status = kRemoved;
  const ovlwith_t *removed3 = OvlData(table[3].ovl3);
  PackLists(table, 4);
  const ovlwith_t *next = OvlData(table[1].ovl3);
  for (int read : {1, 2, 4}) {
    for (int end = 0; end < 2; end++) {
      const ovllist_t *list = end == 0 ? table[read].ovl3 : table[read].ovl5;
      ASSERT_EQ(OvlCount(list), static_cast<unsigned>(counts[read][end])) << read;
      EXPECT_EQ(OvlData(list), next) << "read " << read << " end " << end;
      for (int k = 0; k < counts[read][end]; k++)
        EXPECT_EQ(OvlData(list)[k].len, 1000 * read + (end == 0 ? k : 100 + k)) << read << " " << k;
      next += counts[read][end];
    }
  }
  EXPECT_TRUE(InHugeMemory(OvlData(table[1].ovl3)));
  EXPECT_EQ(OvlData(table[3].ovl3), removed3);
  EXPECT_EQ(OvlCount(table[3].ovl3), 2u);
  EXPECT_EQ(OvlCount(table[0].ovl3), 0u);
}

TEST(ReadTableDeathTest, ATableLargerThanTheMachineIsRefusedWithItsSize) {
  EXPECT_EXIT(
      {
        seqovl_t *t;
        UT_array **r;
        NewReadTable(2000000000u, &t, &r);
      },
      ::testing::ExitedWithCode(1),
      "ovsift/FATAL error: unable to allocate the read table for read identifiers 0 to "
      "2000000000 \\(256000000128 bytes\\)");
}

}  // namespace
