/*
 * Checks the C-string helpers for splitting and for prefix, suffix and last-occurrence search,
 * mostly by tables of inputs and expected results. The splitting tests hand Split a zeroed pointer
 * array, read it back as strings, then release the entries with FreeSplit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/strings.h"

namespace {

const int kSlots = 8;

// Stops at the first null slot, so the array must be zeroed before Split fills it.
std::vector<std::string> Fields(char **fields) {
  std::vector<std::string> out;
  for (int i = 0; i < kSlots && fields[i] != nullptr; i++) out.emplace_back(fields[i]);
  return out;
}

// The return value and the stored fields differ: "a,b,c" stores three but returns 2, since c is
// ended by the end of the text. Empty fields are neither stored nor counted, so ",,a,,b,," gives
// 2.
TEST(Split, CountsOnlyFieldsEndedBySeparator) {
  struct Case {
    const char *text;
    int ret;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"a,b,c", 2, {"a", "b", "c"}},
      {"abc", 0, {"abc"}},
      {",,a,,b,,", 2, {"a", "b"}},
      {"a,b,", 2, {"a", "b"}},
      {",", 0, {}},
      {"", 0, {}},
      {"long field,x", 1, {"long field", "x"}},
  };
  for (const Case &c : cases) {
    char *fields[kSlots] = {};
    EXPECT_EQ(Split(c.text, ',', fields), c.ret) << c.text;
    EXPECT_EQ(Fields(fields), c.stored) << c.text;
    FreeSplit(fields, kSlots);
  }
}

// The second call overwrites slot 0 only; slots 1 and 2 keep "two" and "three", so a caller
// reusing an array can't take the first null as the end of the new result.
TEST(Split, ReplacesEarlierFieldsAndKeepsTheRest) {
  char *fields[kSlots] = {};
  ASSERT_EQ(Split("one two three", ' ', fields), 2);
  EXPECT_EQ(Split("x", ' ', fields), 0);
  EXPECT_EQ(Fields(fields), (std::vector<std::string>{"x", "two", "three"}));
  FreeSplit(fields, kSlots);
  for (char *f : fields) EXPECT_EQ(f, nullptr);
}

TEST(Split, NullTextStoresNothing) {
  char *fields[kSlots] = {};
  EXPECT_EQ(Split(nullptr, ',', fields), 0);
  EXPECT_EQ(fields[0], nullptr);
}

TEST(StrEndWith, Table) {
  struct Case {
    const char *text, *suffix;
    int expected;
  };
  // An empty suffix matches only an empty text, whereas StrStartWith accepts an empty prefix for
  // "abc" too.
  const Case cases[] = {
      {"reads.fasta", ".fasta", 1},
      {"a.fasta.gz", ".fasta", 0},
      // An earlier occurrence overlaps the final one.
      {"aaa", "aa", 1},
      {"ababab", "abab", 1},
      {"x.fasta.fasta", ".fasta", 1},
      {"fa", "fasta", 0},
      {"a", "a", 1},
      {"abc", "", 0},
      {"", "", 1},
      {"", "a", 0},
      {"abc", nullptr, 0},
      {nullptr, "a", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(StrEndWith(c.text, c.suffix), c.expected)
        << (c.text ? c.text : "(null)") << " / " << (c.suffix ? c.suffix : "(null)");
}

TEST(StrRStr, ReturnsLastOccurrenceCountingOverlaps) {
  struct Case {
    const char *text, *needle;
    long offset;  // -1: no occurrence
  };
  const Case cases[] = {
      {"aaaa", "aa", 2},
      {"abcabc", "abc", 3},
      {"abcab", "abc", 0},
      {"abcd", "d", 3},
      {"abc", "x", -1},
      {"ab", "abc", -1},
      {"abc", "", 2},  // empty needle: the last character
      {"", "a", -1},
      {"", "", -1},
      {"abc", nullptr, -1},
      {nullptr, "a", -1},
  };
  for (const Case &c : cases) {
    char *r = StrRStr(c.text, c.needle);
    // The result points into the text itself, hence the pointer comparison. Null texts have offset
    // -1 and never reach the addition.
    if (c.offset < 0)
      EXPECT_EQ(r, nullptr) << (c.text ? c.text : "(null)");
    else
      EXPECT_EQ(r, c.text + c.offset) << c.text << " / " << c.needle;
  }
}

TEST(StrStartWith, Table) {
  EXPECT_EQ(StrStartWith("reads.fasta", "reads"), 1);
  EXPECT_EQ(StrStartWith("reads.fasta", "fasta"), 0);
  EXPECT_EQ(StrStartWith("re", "reads"), 0);
  EXPECT_EQ(StrStartWith("abc", ""), 1);
  EXPECT_EQ(StrStartWith("", ""), 1);
  EXPECT_EQ(StrStartWith("abc", nullptr), 0);
  EXPECT_EQ(StrStartWith(nullptr, "a"), 0);
}

}  // namespace
