// The table of read names: numbers in order of first addition, each name once.
#include <gtest/gtest.h>

#include <string>

#include "readnames.h"

namespace {

TEST(ReadNames, NumberedInOrderOfFirstAddition) {
  readnames_t t;
  EXPECT_EQ(FindReadName(t, "a", 1), -1);  // an empty table
  bool added = false;
  EXPECT_EQ(AddReadName(&t, "m64011_190830_220126/1234/ccs", 29, &added), 0);
  EXPECT_TRUE(added);
  EXPECT_EQ(AddReadName(&t, "read", 4, &added), 1);
  EXPECT_EQ(AddReadName(&t, "rea", 3, &added), 2);  // a prefix is another name
  EXPECT_EQ(AddReadName(&t, "", 0, &added), 3);
  EXPECT_EQ(AddReadName(&t, "a\tb", 3, &added), 4);
  EXPECT_EQ(AddReadName(&t, "read", 4, &added), 1);
  EXPECT_FALSE(added);
  EXPECT_EQ(ReadNameCount(t), 5u);
  EXPECT_EQ(FindReadName(t, "rea", 3), 2);
  EXPECT_EQ(FindReadName(t, "", 0), 3);
  EXPECT_EQ(FindReadName(t, "reads", 5), -1);
  EXPECT_EQ(FindReadName(t, "Read", 4), -1);  // matched exactly, case included
  size_t len;
  EXPECT_EQ(std::string(ReadName(t, 0, &len)), "m64011_190830_220126/1234/ccs");
  EXPECT_EQ(len, 29u);
  EXPECT_STREQ(ReadName(t, 3, &len), "");
  EXPECT_EQ(len, 0u);
}

// Many names: the table grows and keeps every number; the names' bytes are stored
// once.
TEST(ReadNames, ManyNamesKeepTheirNumbers) {
  readnames_t t;
  const int n = 100000;
  size_t bytes = 0;
  for (int i = 0; i < n; i++) {
    std::string name = "m54238_180628_014238/" + std::to_string(i * 7) + "/ccs";
    bytes += name.size() + 13;  // a header of 12 bytes, the name, a zero byte
    ASSERT_EQ(AddReadName(&t, name.data(), name.size()), i);
  }
  for (int i = n - 1; i >= 0; i--) {
    std::string name = "m54238_180628_014238/" + std::to_string(i * 7) + "/ccs";
    ASSERT_EQ(FindReadName(t, name.data(), name.size()), i);
    ASSERT_EQ(AddReadName(&t, name.data(), name.size()), i);
    size_t len;
    ASSERT_EQ(std::string(ReadName(t, i, &len)), name);
  }
  EXPECT_EQ(FindReadName(t, "m54238_180628_014238/1/ccs", 26), -1);
  EXPECT_EQ(t.bytes.size(), bytes);
  EXPECT_EQ(ReadNameCount(t), static_cast<uint32_t>(n));
  // At most half full, at most a quarter after growing: 16 to 32 bytes a name.
  EXPECT_GE(t.slots.size(), 2u * n);
  EXPECT_LE(t.slots.size(), 4u * n);
}

// Names of every length up to past the word loads, equal or differing at any one byte:
// the same answer as memcmp, whatever the bytes around the names hold.
TEST(ReadNames, SameNameAgreesWithMemcmpAtEveryLengthAndPlace) {
  std::string a(64, 'x'), b(64, 'y');
  for (size_t len = 0; len <= 40; len++) {
    for (size_t i = 0; i < len; i++) a[8 + i] = b[8 + i] = static_cast<char>('A' + (i * 7) % 26);
    EXPECT_TRUE(SameName(a.data() + 8, b.data() + 8, len)) << len;
    for (size_t pos = 0; pos < len; pos++) {
      b[8 + pos] ^= 0x20;
      EXPECT_FALSE(SameName(a.data() + 8, b.data() + 8, len)) << len << " " << pos;
      b[8 + pos] ^= 0x20;
    }
  }
}

}  // namespace
