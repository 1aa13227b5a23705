// Explanations (--explain): the option's list, and the facts each stage records for
// the named reads, on hand-built tables. The printed lines all begin "Explain: ".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compaction.h"
#include "contained.h"
#include "explain.h"
#include "identity_filter.h"
#include "overlap_reader.h"
#include "reciprocity.h"
#include "redundant.h"
#include "stage_fixtures.h"
#include "validation.h"
#include "wings.h"

using stagefix::Lens;
using stagefix::MessageLines;
using stagefix::Ovl;
using stagefix::Table;

namespace {

TEST(ExplainList, AcceptsCommaSeparatedDecimals) {
  struct Case {
    const char *text;
    std::vector<int64_t> ids;
  };
  // Values are held in 64 bits, so 2147483648, one more than a signed 32-bit integer holds, keeps
  // its value; a number too large even for 64 bits becomes INT64_MAX instead of wrapping round to
  // some real read.
  const Case cases[] = {
      {"0", {0}},
      {"7", {7}},
      {"1,3,12", {1, 3, 12}},
      {"007,12", {7, 12}},                     // leading zeros, as in FASTA names
      {"5,3,5,3", {5, 3}},                     // repeats kept once, first order
      {"7,007", {7}},                          // the same read written twice
      {"2147483648", {2147483648LL}},          // beyond any read: kept, names none
      {"99999999999999999999999", {INT64_MAX}},  // saturated
  };
  for (const Case &c : cases) {
    std::vector<int64_t> ids;
    EXPECT_TRUE(ParseExplainList(c.text, &ids)) << c.text;
    EXPECT_EQ(ids, c.ids) << c.text;
  }
}

// The texts run parallel to the identifiers. Repeats are found by value, so the later 7 is dropped
// and the first spelling, 007, stays; the long number keeps its digits here although its value is
// saturated.
TEST(ExplainList, KeepsTheTextOfEachIdentifier) {
  std::vector<int64_t> ids;
  std::vector<std::string> texts;
  ASSERT_TRUE(ParseExplainList("007,99999999999999999999999,7", &ids, &texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"007", "99999999999999999999999"}));
}

// Only digits with single commas between them pass: an empty item, a sign, a space or any other
// character refuses the whole list, even when other items are good, as in "3,-4".
TEST(ExplainList, RefusesAnythingElse) {
  for (const char *text : {"", ",", "1,", ",1", "1,,2", "-1", "+1", " 1", "1 ", "1, 2", "a",
                           "1.5", "1;2", "0x10", "1e3", "3,-4"}) {
    std::vector<int64_t> ids;
    EXPECT_FALSE(ParseExplainList(text, &ids)) << ">" << text << "<";
  }
  std::vector<int64_t> ids;
  // A null text is refused like a malformed one, not read.
  EXPECT_FALSE(ParseExplainList(nullptr, &ids));
}

// ExplainOption ends the program where ParseExplainList only returns false. The expected text is a
// regular expression, hence the .* in the middle.
TEST(ExplainListDeathTest, MalformedValueEndsWithStatus1NamingOptionAndValue) {
  EXPECT_EXIT(ExplainOption("1,x"), ::testing::ExitedWithCode(1),
              "option --explain expects read identifiers .* not >1,x<");
}

// Each test names its reads on a table of 0..max (all reads in the FASTA file).
class Explain : public ::testing::Test {
 protected:
  // The named reads and their events live outside the fixture and would carry over from test to
  // test, so they are cleared both before and after each one.
  void SetUp() override { ExplainReset(); }
  void TearDown() override { ExplainReset(); }

  void Name(const char *ids, uint32_t max) {
    ExplainOption(ids);
    // The option comes first: ExplainStart on its own does not switch explanations on. The vector
    // is indexed by identifier from 0 to max, so it needs max + 1 entries.
    ExplainStart(max, std::vector<bool>(static_cast<size_t>(max) + 1, true), "reads.fasta");
  }

  // The events of the named read `id`.
  static const std::vector<explainevent_t> &Events(int64_t id) {
    for (const explainread_t &r : ExplainedReads())
      if (r.id == id) return r.events;
    // Static, so that the reference returned for an unnamed read stays valid. ADD_FAILURE records
    // the failure and lets the function go on to return a value, which an ASSERT macro could not
    // do here.
    static const std::vector<explainevent_t> none;
    ADD_FAILURE() << "read " << id << " not named";
    return none;
  }

  // Every captured message line that is an explanation.
  static std::vector<std::string> ExplainLines(const std::string &err) {
    std::vector<std::string> out;
    for (const std::string &l : MessageLines(err))
      if (l.compare(0, 9, "Explain: ") == 0) out.push_back(l);
    return out;
  }
};

TEST_F(Explain, NothingIsFollowedWithoutTheOption) {
  EXPECT_FALSE(ExplainOn());
  ExplainStart(5, std::vector<bool>(6, true), "reads.fasta");
  EXPECT_FALSE(ExplainOn());
  EXPECT_FALSE(Explained(1));
  Table tb(3);
  tb.Read(1, 1000).Read(2, 1000);
  // Two overlaps with read 2 at the same end give the stage something to remove, so the silence
  // comes from the missing option and not from a lack of work.
  tb.Add3(1, Ovl(2, 400)).Add3(1, Ovl(2, 300)).Add5(1, Ovl(2, 200));
  testing::internal::CaptureStderr();
  TagRedundantOverlapsOneEnd(tb.t, tb[1].ovl3, 1);
  EXPECT_EQ(ExplainLines(testing::internal::GetCapturedStderr()).size(), 0u);
  EXPECT_TRUE(ExplainedReads().empty());
}

// An overlap of read 2 held in read 1's list is reported for read 2, with the list it
// was in; read 1, not named, gets nothing.
TEST_F(Explain, RedundantRemovalIsReportedForThePartnerSide) {
  Table tb(3);
  Name("2", 3);
  tb.Read(1, 1000).Read(2, 1000);
  // Length decides first and identity only breaks a tie: the second record (400, 99.50) beats the
  // first (400, 99.00), and the third loses on length despite its 99.90. Identities are held in
  // hundredths of a percent.
  tb.Add3(1, Ovl(2, 400, 9900)).Add3(1, Ovl(2, 400, 9950)).Add3(1, Ovl(2, 300, 9990));
  testing::internal::CaptureStderr();
  TagRedundantOverlapsOneEnd(tb.t, tb[1].ovl3, 1);
  std::vector<std::string> lines = ExplainLines(testing::internal::GetCapturedStderr());
  const std::vector<explainevent_t> &ev = Events(2);
  ASSERT_EQ(ev.size(), 2u);
  for (const explainevent_t &e : ev) {
    EXPECT_EQ(e.kind, explainevent_t::OVERLAP_REMOVED);
    EXPECT_STREQ(e.rule, "redundant");
    EXPECT_EQ(e.query, 1);
    EXPECT_EQ(e.partner, 2);
    EXPECT_EQ(e.end, '3');
  }
  // Events follow the order of the list. The first record is explained against a kept overlap that
  // stands after it.
  EXPECT_EQ(ev[0].len, 400);
  EXPECT_EQ(ev[0].pci, 9900);
  EXPECT_EQ(ev[1].len, 300);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "Explain: TagRedundantHits: read 2: overlap 1 -> 2 (1's 3' end, len 400, identity "
            "99.00) removed: same partner at this end as the kept overlap of len 400, identity "
            "99.50: as long, lower identity");
  EXPECT_EQ(lines[1],
            "Explain: TagRedundantHits: read 2: overlap 1 -> 2 (1's 3' end, len 300, identity "
            "99.90) removed: same partner at this end as the kept overlap of len 400, identity "
            "99.50: shorter");
  EXPECT_TRUE(Events(2).size() == 2 && ExplainedReads().size() == 1);
}

TEST_F(Explain, DoubleLinkedNamesTheRemovedEnd) {
  Table tb(3);
  Name("1", 3);
  tb.Read(1, 1000).Read(2, 1000);
  // The shorter side loses: 300 at the 3' end against 400 at the 5' end, so the event must carry
  // end '3'.
  tb.Add3(1, Ovl(2, 300)).Add5(1, Ovl(2, 400));
  testing::internal::CaptureStderr();
  RemoveDoubleLinked(tb.t, tb.max);
  testing::internal::GetCapturedStderr();
  const std::vector<explainevent_t> &ev = Events(1);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_STREQ(ev[0].rule, "double-linked");
  EXPECT_EQ(ev[0].end, '3');
  EXPECT_EQ(ev[0].len, 300);
  EXPECT_EQ(ev[0].detail, "same partner at both ends of read 1: 3' len 300, 5' len 400; the longer one is kept");
}

// Read 3 loses its only 5' partner in pass 1, and its 5' wing with it in pass 2.
// Read 4 survives on read 0 (absent: not tested, so never removed by the check).
TEST_F(Explain, WingCheckSaysThePassAndTheWing) {
  Table tb(4);
  Name("2,3", 4);
  for (int id : {1, 2, 3, 4}) tb.Read(id, 1000);
  tb.Add3(4, Ovl(0, 500, 9900, 500)).Add5(4, Ovl(0, 500, 9900, 500));
  tb.Add3(1, Ovl(3, 500, 9900, 500)).Add5(1, Ovl(2, 500, 9900, 500));
  // The wing of 50 at read 2's 3' end is the only one under 100 at the start, so read 2 alone
  // falls in pass 1. That takes away the only 5' partner of read 3, whose wing5 is then 0 in pass
  // 2.
  tb.Add3(2, Ovl(1, 500, 9900, 50)).Add5(2, Ovl(3, 500, 9900, 500));
  tb.Add3(3, Ovl(1, 500, 9900, 500)).Add5(3, Ovl(2, 500, 9900, 500));
  testing::internal::CaptureStderr();
  InitWings(tb.t, tb.max, 100);
  IterativeCheckOfWings(tb.t, tb.max, 100);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(Events(2).size(), 1u);
  EXPECT_EQ(Events(2)[0].kind, explainevent_t::READ_REMOVED);
  EXPECT_EQ(Events(2)[0].detail, "wing check pass 1: wing3 50 < minwing 100");
  ASSERT_FALSE(Events(3).empty());
  EXPECT_STREQ(Events(3)[0].rule, "wing");
  EXPECT_EQ(Events(3)[0].detail, "wing check pass 2: wing5 0 < minwing 100");
  // Entries keep the order of the option's list, so index 1 is read 3.
  EXPECT_EQ(ExplainedReads()[1].removal, 0);
}

// The compaction drops an overlap whose partner is removed, then removes the read it
// leaves without a 3' overlap; the read that never had a line is said so.
TEST_F(Explain, CompactionSaysPartnerRemovedAndEmptyEnd) {
  Table tb(4);
  Name("1,4", 4);
  // Read 4 is named and in the FASTA list but never entered in the table, which is what makes it
  // "never-loaded" below.
  tb.Read(1, 1000).Read(2, 1000).Read(3, 1000);
  tb.Add3(1, Ovl(2, 400)).Add5(1, Ovl(3, 400));
  tb.Add3(3, Ovl(1, 400)).Add5(3, Ovl(1, 400));
  tb[2].status = -1;
  testing::internal::CaptureStderr();
  CompressListOfOverlaps(tb.t, tb.max, 0);
  testing::internal::GetCapturedStderr();
  const std::vector<explainevent_t> &ev = Events(1);
  // Cause before effect: first the overlap with removed read 2 is dropped, then read 1 goes
  // because its 3' list is empty. Its 5' overlap with read 3 does not save it.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_STREQ(ev[0].rule, "partner-removed");
  EXPECT_EQ(ev[0].partner, 2);
  EXPECT_STREQ(ev[1].rule, "end-without-overlaps");
  EXPECT_EQ(ev[1].detail, "no overlap left at its 3' end");
  ASSERT_EQ(Events(4).size(), 1u);
  EXPECT_STREQ(Events(4)[0].rule, "never-loaded");
}

TEST_F(Explain, ReciprocitySaysWhichSideIsMissing) {
  Table tb(4);
  Name("1", 4);
  tb.Read(1, 1000).Read(2, 1000).Read(3, 1000);
  tb.Add3(1, Ovl(2, 400)).Add5(1, Ovl(3, 400));
  // Read 2 does have an overlap, but with read 3, so the search for read 1 has a list to go
  // through and finds nothing.
  tb.Add3(2, Ovl(3, 400));
  tb[3].status = -1;
  testing::internal::CaptureStderr();
  CleanupNoReciprocalOneEnd(tb.t, tb[1].ovl3, 1);
  CleanupNoReciprocalOneEnd(tb.t, tb[1].ovl5, 1);
  testing::internal::GetCapturedStderr();
  const std::vector<explainevent_t> &ev = Events(1);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_STREQ(ev[0].rule, "no-reciprocal");
  EXPECT_EQ(ev[0].detail, "read 2 lists no overlap with read 1 at either end");
  // Read 3 lists no overlap with read 1 either, yet the reason given is its removal: that rule
  // takes precedence over the missing record.
  EXPECT_STREQ(ev[1].rule, "partner-removed");
  EXPECT_EQ(ev[1].end, '5');
}

// Read 1's overlap with 2 is below 1's threshold; the record back in 2's 3' list is
// below 2's threshold too: both go, and read 2 (named) hears of both.
TEST_F(Explain, IdentityFilterGivesBothThresholds) {
  Table tb(3);
  Name("2", 3);
  tb.Read(1, 1000).Read(2, 1000);
  tb.Add3(1, Ovl(2, 300, 9550));
  tb.Add3(2, Ovl(1, 300, 9555));
  // The best identities are set by hand because no earlier stage has run. With a delta of 300 both
  // thresholds are 9900 - 300 = 9600, and 9550 and 9555 both fall below.
  tb[1].bestpci3 = 9900;
  tb[2].bestpci3 = 9900;
  testing::internal::CaptureStderr();
  CleanupBasedOnIdentityOneEnd(tb.t, tb[1].ovl3, 9900, 300, 1);
  testing::internal::GetCapturedStderr();
  // A removed overlap stays in its list with length 0; the records are not taken out here.
  EXPECT_EQ(Lens(tb[1].ovl3), std::vector<int>{0});
  EXPECT_EQ(Lens(tb[2].ovl3), std::vector<int>{0});
  const std::vector<explainevent_t> &ev = Events(2);
  ASSERT_EQ(ev.size(), 2u);
  // The record back is reported first, with read 2 as its query; the overlap that was being
  // examined follows, with read 1 as query.
  EXPECT_STREQ(ev[0].rule, "reciprocal-identity-below-best");
  EXPECT_EQ(ev[0].query, 2);
  EXPECT_STREQ(ev[1].rule, "identity-below-best");
  EXPECT_EQ(ev[1].query, 1);
  EXPECT_EQ(ev[1].detail,
            "identity 95.50 < best 99.00 - delta 3.00 = 96.00 at this end, and the record back "
            "at 2's 3' end (identity 95.55) fails: identity 95.55 < best 99.00 - delta 3.00 = "
            "96.00 at 2's 3' end");
}

TEST_F(Explain, IdentityFilterSaysNothingWhenTheRecordBackSavesTheOverlap) {
  Table tb(3);
  Name("1,2", 3);
  tb.Read(1, 1000).Read(2, 1000);
  tb.Add3(1, Ovl(2, 300, 9550));
  tb.Add5(2, Ovl(1, 300, 9555));
  tb[1].bestpci3 = 9900;
  // Here the threshold at read 2's 5' end is 9600 - 300 = 9300. The record back, 9555, passes it,
  // and that is enough to keep read 1's overlap although 9550 is below its own 9600.
  tb[2].bestpci5 = 9600;
  testing::internal::CaptureStderr();
  CleanupBasedOnIdentityOneEnd(tb.t, tb[1].ovl3, 9900, 300, 1);
  EXPECT_TRUE(ExplainLines(testing::internal::GetCapturedStderr()).empty());
  EXPECT_EQ(Lens(tb[1].ovl3), std::vector<int>{300});
  EXPECT_TRUE(Events(1).empty());
}

// Read 1's 3' end: best with 2 (len 900), then 3 (800), which 2 does not list.
TEST_F(Explain, ValidationNamesTheBestPartner) {
  Table tb(4);
  Name("3", 4);
  for (int id : {1, 2, 3}) tb.Read(id, 1000);
  tb.Add3(1, Ovl(2, 900)).Add3(1, Ovl(3, 800));
  // Read 2 answers read 1 but has no overlap with read 3, so read 3 is not consistent with the
  // best partner and its overlap of 800 is dropped.
  tb.Add5(2, Ovl(1, 900));
  testing::internal::CaptureStderr();
  ValidateOverlapsOneEnd(tb.t, tb[1].ovl3, 1, "3");
  // All message lines are taken here, not just the explanations, because their order relative to
  // the trace lines is being checked.
  std::vector<std::string> lines = MessageLines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(Events(3).size(), 1u);
  EXPECT_STREQ(Events(3)[0].rule, "not-consistent-with-best");
  EXPECT_EQ(Events(3)[0].len, 800);
  // The trace line comes first, unchanged.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "3: 1 => 3 (best=2), selected=-1, len=800");
  EXPECT_EQ(lines[2].compare(0, 27, "Explain: ValidateOverlaps: "), 0);
}

// The reason code alone picks the rule and its wording; the values are only filled in, not tested
// again. One line can therefore serve all seven codes, and the short-query text reads "1000 <
// minseqlen 950".
TEST_F(Explain, LoadRulesCarryTheirValues) {
  Name("1", 3);
  ovlline_t o = {};
  o.qid = 1;
  o.tid = 2;
  o.identity = 96.5f;
  o.qstart = 0;
  o.qend = 400;
  o.qlen = 1000;
  o.tstart = 0;
  o.tend = 1000;
  o.tlen = 900;
  o.pci = 9650;
  o.type = "overlap";
  o.typelen = 7;
  // Of these, 500 is minovl, 950 minseqlen and 97 minpci, as the details below show.
  loadfilter_t f = {2, 500, 950, 97.0f, 2, nullptr};
  struct Case {
    int why;
    const char *rule;
    const char *detail;
  };
  // The derived values come from the line above: the overlap length is qend - qstart = 400 - 0,
  // and the wing is 900 + 0 - 1000 = -100.
  const Case cases[] = {
      {LOAD_SHORT_QUERY, "short-query", "query length 1000 < minseqlen 950"},
      {LOAD_SHORT_TARGET, "short-target", "target length 900 < minseqlen 950"},
      {LOAD_CONTAINMENT, "containment-line", "containment line (type overlap)"},
      {LOAD_NO_ANCHOR, "no-anchor", "1 of the two reads touch an anchor region < spemode 2"},
      {LOAD_LOW_IDENTITY, "low-identity", "identity 96.5 < minpci 97"},
      {LOAD_NEGATIVE_WING, "negative-wing",
       "target length 900 + target start 0 - target end 1000 = -100 < 0"},
      {LOAD_SHORT_OVERLAP, "short-overlap", "overlap length 400 < minovl 500"},
  };
  testing::internal::CaptureStderr();
  for (const Case &c : cases) ExplainLoadLine(o, 17, c.why, f, 1);
  testing::internal::GetCapturedStderr();
  const std::vector<explainevent_t> &ev = Events(1);
  // One event for each call, in call order, which lets the loop compare by index.
  ASSERT_EQ(ev.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < ev.size(); i++) {
    EXPECT_EQ(ev[i].kind, explainevent_t::SKIPPED_LINE);
    EXPECT_STREQ(ev[i].rule, cases[i].rule);
    EXPECT_EQ(ev[i].detail, cases[i].detail);
    EXPECT_EQ(ev[i].line, 17);
  }
}

// A loaded line that reaches neither end of its query removes the query read; the
// named target hears that the line was not stored.
TEST_F(Explain, NeitherEndRemovesTheQuery) {
  Name("1,2", 3);
  ovlline_t o = {};
  o.qid = 1;
  o.tid = 2;
  // The overlap covers 200 to 600 of 1000 bases, so 200 are left before it and 400 after it: it
  // touches neither end of the query.
  o.qstart = 200;
  o.qend = 600;
  o.qlen = 1000;
  o.tlen = 1000;
  o.tend = 400;
  loadfilter_t f = {0, 50, 100, 97.0f, 1, nullptr};
  testing::internal::CaptureStderr();
  // LOAD_KEPT means the line passed the filters, so the removal found here is a consequence of its
  // position and not of a filter rule.
  ExplainLoadLine(o, 5, LOAD_KEPT, f, 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(Events(1).size(), 1u);
  EXPECT_EQ(Events(1)[0].kind, explainevent_t::READ_REMOVED);
  EXPECT_STREQ(Events(1)[0].rule, "neither-end");
  ASSERT_EQ(Events(2).size(), 1u);
  EXPECT_EQ(Events(2)[0].kind, explainevent_t::SKIPPED_LINE);
  // Only the query is removed; the target merely loses this line.
  EXPECT_TRUE(ExplainedReads()[0].removed);
  EXPECT_FALSE(ExplainedReads()[1].removed);
}

TEST_F(Explain, FinalLinesSayWhetherEachReadSurvived) {
  Table tb(4);
  ExplainOption("3,1,9,2");
  std::vector<bool> infasta(5, true);
  // Read 2 is missing from the FASTA list but present in the table, so it gets two closing lines.
  // Read 9 lies beyond the table and gets only the first of them.
  infasta[2] = false;
  ExplainStart(4, infasta, "reads.fasta");
  tb.Read(1, 1000).Read(2, 1000).Read(3, 1000);
  tb.Add3(1, Ovl(3, 400)).Add5(1, Ovl(3, 300));
  tb.Add3(3, Ovl(1, 400)).Add5(3, Ovl(1, 300));
  testing::internal::CaptureStderr();
  // No stage runs in this test, so the event and the status in the table are both set by hand. The
  // closing line for read 3 repeats this event's stage and detail.
  ExplainReadRemoved("IterativeCheckOfWings", "wing", 3, 0, "wing check pass 1: wing3 10 < minwing 100");
  tb[3].status = -1;
  ExplainFinish(tb.t, tb.max, "out.05.validated.ovl");
  ExplainFinish(tb.t, tb.max, "out.05.validated.ovl");  // once only
  std::vector<std::string> lines = ExplainLines(testing::internal::GetCapturedStderr());
  // Each of read 1's two overlaps with removed read 3 is reported to both named reads, query
  // first, which gives four lines; read 3's own overlaps give none. The closing lines then follow
  // the order of the option, 3, 1, 9, 2. Read 1 survives with 0 overlaps because those with a
  // removed partner are not counted.
  const std::vector<std::string> expected = {
      "Explain: IterativeCheckOfWings: read 3 removed: wing check pass 1: wing3 10 < minwing 100",
      "Explain: DumpOverlaps: read 1: overlap 1 -> 3 (1's 3' end, len 400, identity 99.00) "
      "removed: not written to >out.05.validated.ovl<: its partner, read 3, is removed",
      "Explain: DumpOverlaps: read 3: overlap 1 -> 3 (1's 3' end, len 400, identity 99.00) "
      "removed: not written to >out.05.validated.ovl<: its partner, read 3, is removed",
      "Explain: DumpOverlaps: read 1: overlap 1 -> 3 (1's 5' end, len 300, identity 99.00) "
      "removed: not written to >out.05.validated.ovl<: its partner, read 3, is removed",
      "Explain: DumpOverlaps: read 3: overlap 1 -> 3 (1's 5' end, len 300, identity 99.00) "
      "removed: not written to >out.05.validated.ovl<: its partner, read 3, is removed",
      "Explain: read 3: removed by IterativeCheckOfWings: wing check pass 1: wing3 10 < minwing 100",
      "Explain: read 1: survived, with 0 overlap(s) at its 3' end and 0 at its 5' end",
      "Explain: read 9: not among the reads of the FASTA file >reads.fasta<",
      "Explain: read 2: not among the reads of the FASTA file >reads.fasta<",
      "Explain: read 2: survived, with 0 overlap(s) at its 3' end and 0 at its 5' end",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
