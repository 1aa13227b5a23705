#include <gtest/gtest.h>

#include <string>

#include "sequenceset/sequenceset.h"

namespace {

// A set of `count` with its entries released at the end of the test.
struct Set {
  seqrec_t **s = nullptr;
  uint32_t count;
  explicit Set(uint32_t n) : count(n) { EXPECT_EQ(MallocSeqSet(&s, n), 1); }
  ~Set() { DeleteSequenceSet(&s, count, 0); }
};

std::string Text(const char *t) { return t != nullptr ? t : "(null)"; }

TEST(SequenceSet, CreatesCountPlusOneEmptySlots) {
  Set set(0);
  ASSERT_NE(set.s, nullptr);
  EXPECT_EQ(set.s[0], nullptr);
  SetSeq(set.s, 0, "ACGT");  // index 0 is usable with count 0
  EXPECT_STREQ(GetSeq(set.s, 0), "ACGT");
  Set three(3);
  for (uint32_t i = 0; i <= 3; i++) EXPECT_EQ(three.s[i], nullptr);
}

TEST(SequenceSet, StoresFetchesAndOwnsCopies) {
  Set set(4);
  char buf[] = "ACGT";
  SetSeq(set.s, 1, buf);
  buf[0] = 'T';
  EXPECT_STREQ(GetSeq(set.s, 1), "ACGT");
  EXPECT_EQ(GetSeqLR(set.s, 1), nullptr);
  EXPECT_EQ(set.s[1]->status, '0');
  EXPECT_EQ(GetSeq(set.s, 2), nullptr);  // empty slot

  SetSeqLR(set.s, 1, "TTTT");
  SetSeqLR(set.s, 1, "GGGG");  // replaces the earlier second sequence
  EXPECT_STREQ(GetSeqLR(set.s, 1), "GGGG");
  EXPECT_STREQ(GetSeq(set.s, 1), "ACGT");

  // Kinds: 0 and 1 the main sequence, 2 the second, others nothing.
  EXPECT_STREQ(GetSeqHub(set.s, 1, 0), "ACGT");
  EXPECT_STREQ(GetSeqHub(set.s, 1, 1), "ACGT");
  EXPECT_STREQ(GetSeqHub(set.s, 1, 2), "GGGG");
  EXPECT_EQ(GetSeqHub(set.s, 1, 3), nullptr);
  EXPECT_EQ(GetSeqHub(set.s, 1, -1), nullptr);

  // A new main sequence starts a fresh entry: second sequence and status are gone.
  EXPECT_EQ(SetSeqStatus(set.s, 1, '5'), 1);
  SetSeq(set.s, 1, "CCCC");
  EXPECT_STREQ(GetSeq(set.s, 1), "CCCC");
  EXPECT_EQ(GetSeqLR(set.s, 1), nullptr);
  EXPECT_EQ(set.s[1]->status, '0');
}

TEST(SequenceSet, SecondSequenceOnEmptySlotCreatesEntry) {
  Set set(2);
  SetSeqLR(set.s, 2, "AC");
  EXPECT_EQ(GetSeq(set.s, 2), nullptr);
  EXPECT_STREQ(GetSeqLR(set.s, 2), "AC");
  EXPECT_EQ(set.s[2]->status, '0');
  EXPECT_EQ(GetSequenceSetCount(set.s, 2, 0), 1u);
}

TEST(SequenceSet, StatusChangesAreReported) {
  Set set(2);
  EXPECT_EQ(SetSeqStatus(set.s, 0, '1'), 0);  // empty slot
  SetSeq(set.s, 0, "A");
  EXPECT_EQ(SetSeqStatus(set.s, 0, '0'), 0);  // unchanged
  EXPECT_EQ(SetSeqStatus(set.s, 0, '1'), 1);
  EXPECT_EQ(set.s[0]->status, '1');
}

TEST(SequenceSet, CountsByMode) {
  Set set(6);
  SetSeq(set.s, 0, "A");  // status 0
  SetSeq(set.s, 1, "A");
  SetSeqStatus(set.s, 1, '1');
  SetSeq(set.s, 2, "A");
  SetSeqStatus(set.s, 2, '5');
  SetSeq(set.s, 3, "A");
  SetSeqStatus(set.s, 3, '4');
  SetSeqLR(set.s, 4, "A");  // status 0, second sequence
  SetSeq(set.s, 6, "A");    // the last slot, index == count
  SetSeqLR(set.s, 6, "C");
  SetSeqStatus(set.s, 6, '1');
  const uint64_t expected[] = {2, 2, 2, 0, 1, 0, 0};  // modes 0..6
  for (int mode = 0; mode <= 6; mode++)
    EXPECT_EQ(GetSequenceSetCount(set.s, 6, mode), expected[mode]) << "mode " << mode;
  EXPECT_EQ(GetSequenceSetCount(set.s, 6, -1), 0u);
}

TEST(SequenceSet, DeletingSequences) {
  Set set(3);
  SetSeq(set.s, 0, "ACGT");
  SetSeqLR(set.s, 0, "TT");
  DelSeq(set.s, 0, 1);  // keep the entry
  ASSERT_NE(set.s[0], nullptr);
  EXPECT_EQ(GetSeq(set.s, 0), nullptr);
  EXPECT_STREQ(GetSeqLR(set.s, 0), "TT");
  EXPECT_EQ(GetSequenceSetCount(set.s, 3, 0), 1u);
  DelSeq(set.s, 0, 0);
  EXPECT_EQ(set.s[0], nullptr);
  DelSeq(set.s, 0, 0);  // empty slot: nothing

  SetSeq(set.s, 1, "AC");
  SetSeqLR(set.s, 1, "GG");
  DelSeqLR(set.s, 1);
  EXPECT_EQ(GetSeqLR(set.s, 1), nullptr);
  EXPECT_STREQ(GetSeq(set.s, 1), "AC");
  DelSeqLR(set.s, 2);  // empty slot: nothing

  SetSeqLR(set.s, 1, "GG");
  DelSeqHub(set.s, 1, 3);  // selects nothing
  EXPECT_STREQ(GetSeqLR(set.s, 1), "GG");
  DelSeqHub(set.s, 1, 2);
  EXPECT_EQ(GetSeqLR(set.s, 1), nullptr);
  DelSeqHub(set.s, 1, 1);
  EXPECT_EQ(set.s[1], nullptr);
}

TEST(SequenceSet, PurgeReleasesStatusOneOnly) {
  Set set(3);
  SetSeq(set.s, 0, "A");
  SetSeq(set.s, 1, "C");
  SetSeqStatus(set.s, 1, '1');
  SetSeq(set.s, 3, "G");
  SetSeqStatus(set.s, 3, '5');
  seqrec_t **before = set.s;
  DeleteSequenceSet(&set.s, 3, 1);
  EXPECT_EQ(set.s, before);
  EXPECT_STREQ(GetSeq(set.s, 0), "A");
  EXPECT_EQ(set.s[1], nullptr);
  EXPECT_STREQ(GetSeq(set.s, 3), "G");
  DeleteSequenceSet(&set.s, 3, 0);
  EXPECT_EQ(set.s, nullptr);
  DeleteSequenceSet(&set.s, 3, 0);  // a null set: nothing
}

TEST(SequenceSet, LowerCase) {
  struct Case {
    const char *seq;
    int start, end;
    char strand;
    int kind;
    const char *expected;
  };
  const Case cases[] = {
      {"ACGTACGT", 2, 4, '+', 0, "AcgtACGT"},
      {"ACGTACGT", 2, 4, '-', 0, "ACGTacgT"},  // positions 5..7
      {"ACGTACGT", 5, 4, '+', 0, "ACGTACGT"},  // start after end
      {"ACGTACGT", 1, 8, '+', 1, "acgtacgt"},
      {"NUVZacgt", 1, 8, '+', 0, "nUVZacgt"},  // only bytes up to 'T' are raised
      {"A1-@", 1, 4, '+', 0, "aQM`"},          // bytes below 'A' are raised too
      {"ACGT", 0, 2, '+', 0, "acGT"},          // positions outside 1..L are ignored
      {"ACGT", 3, 100, '+', 0, "ACgt"},
      {"ACGT", 1, 4, '+', 3, "ACGT"},          // kind selects nothing
  };
  for (const Case &c : cases) {
    Set set(1);
    SetSeq(set.s, 1, c.seq);
    LowerCase(set.s, 1, c.start, c.end, c.strand, c.kind);
    EXPECT_EQ(Text(GetSeq(set.s, 1)), c.expected)
        << c.seq << " " << c.start << ".." << c.end << " " << c.strand << " kind " << c.kind;
  }
  Set set(2);
  SetSeq(set.s, 1, "ACGT");
  SetSeqLR(set.s, 1, "GGCC");
  LowerCase(set.s, 1, 1, 2, '+', 2);  // the second sequence only
  EXPECT_STREQ(GetSeqLR(set.s, 1), "ggCC");
  EXPECT_STREQ(GetSeq(set.s, 1), "ACGT");
  LowerCase(set.s, 2, 1, 2, '+', 0);  // empty slot
  SetSeqLR(set.s, 2, "AA");
  LowerCase(set.s, 2, 1, 2, '+', 0);  // null main sequence
  EXPECT_EQ(GetSeq(set.s, 2), nullptr);

  // Bytes of 128 or more read as negative and are raised as well.
  SetSeq(set.s, 0, "\x80\xC1");
  LowerCase(set.s, 0, 1, 2, '+', 0);
  EXPECT_EQ(std::string(GetSeq(set.s, 0)), "\xA0\xE1");
}

}  // namespace
