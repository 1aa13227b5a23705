// The growable array in memory of its own: growth moves its pages, so what it holds
// must survive every doubling, and what it adds must read as zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "general/hugevector.h"

namespace {

struct pair_t {
  int32_t a, b;
};

// Past several megabytes: growth below a huge page and across huge-page boundaries.
TEST(HugeVector, KeepsEveryElementThroughGrowth) {
  hugevector_t<pair_t> v;
  EXPECT_TRUE(v.empty());
  const int32_t n = 3 << 20;  // 24 MB of pairs
  for (int32_t i = 0; i < n; i++) v.push_back({i, -i});
  ASSERT_EQ(v.size(), static_cast<size_t>(n));
  int32_t wrong = 0;
  for (int32_t i = 0; i < n; i++) wrong += v[i].a != i || v[i].b != -i;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(v.back().a, n - 1);
  const pair_t more[3] = {{1, 2}, {3, 4}, {5, 6}};
  v.append(more, 3);
  EXPECT_EQ(v.size(), static_cast<size_t>(n) + 3);
  EXPECT_EQ(v[static_cast<size_t>(n) + 2].b, 6);
}

TEST(HugeVector, ResizeAddsZerosAfterClear) {
  hugevector_t<uint64_t> v;
  v.resize(100000);
  uint64_t sum = 0;
  for (uint64_t x : v) sum += x;
  EXPECT_EQ(sum, 0u);
  for (size_t i = 0; i < v.size(); i++) v[i] = i + 1;
  // Shrinking and clearing keep the memory; growing again gives zeros, not the old
  // values, and keeps the elements below the old size.
  v.resize(10);
  v.resize(200000);
  EXPECT_EQ(v[9], 10u);
  EXPECT_EQ(v[10], 0u);
  EXPECT_EQ(v[99999], 0u);
  v.clear();
  EXPECT_TRUE(v.empty());
  v.resize(5);
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[4], 0u);
  // Released, the array starts again from nothing.
  v.release();
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.data(), nullptr);
  v.push_back(7);
  EXPECT_EQ(v[0], 7u);
}

// Past its first 64 kB an array moves to memory of its own on a huge-page boundary,
// where the system can fill it with huge pages; what it held comes along, and what
// it held beyond its size does not.
TEST(HugeVector, MovesToAHugePageBoundaryPastItsFirst64kB) {
  hugevector_t<uint64_t> v;
  const size_t first = (size_t{64} << 10) / sizeof(uint64_t);
  v.resize(first);
  for (size_t i = 0; i < first; i++) v[i] = i + 1;
  v.resize(10);
  v.resize(first + 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % (uintptr_t{2} << 20), 0u);
  EXPECT_EQ(v[9], 10u);
  uint64_t beyond = 0;
  for (size_t i = 10; i < v.size(); i++) beyond |= v[i];
  EXPECT_EQ(beyond, 0u);
}

TEST(HugeVector, CopiesAndMovesHoldTheSameElements) {
  hugevector_t<char> v;
  v.append("abcdef", 6);
  hugevector_t<char> copy(v);
  copy.push_back('g');
  EXPECT_EQ(v.size(), 6u);
  EXPECT_EQ(std::string(copy.data(), copy.size()), "abcdefg");
  hugevector_t<char> moved(std::move(copy));
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(std::string(moved.data(), moved.size()), "abcdefg");
  copy = v;
  EXPECT_EQ(std::string(copy.data(), copy.size()), "abcdef");
  v = std::move(moved);
  EXPECT_EQ(std::string(v.data(), v.size()), "abcdefg");
  hugevector_t<char> &same = v;
  v = same;  // itself: unchanged
  EXPECT_EQ(v.size(), 7u);
}

}  // namespace
