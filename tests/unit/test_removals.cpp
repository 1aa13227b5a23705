// The removal record: each rule records what it removed, with its values, where it
// decides; a stage's end finds the reads whose removal became certain and those that
// left the output; the removal table and the explanations are views of it. On
// hand-built tables, with the expectations worked out from the rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compaction.h"
#include "contained.h"
#include "explain.h"
#include "identity_filter.h"
#include "overlap_reader.h"
#include "reciprocity.h"
#include "redundant.h"
#include "removals.h"
#include "stage_fixtures.h"
#include "validation.h"
#include "wings.h"

using stagefix::MessageLines;
using stagefix::Ovl;
using stagefix::Table;

namespace {

using Strings = std::vector<std::string>;

// A record over a table of 0..max, every read named by the input, following `ids`.
struct Record {
  explicit Record(uint32_t max, const char *ids = nullptr) {
    std::vector<int64_t> follow;
    std::vector<std::string> texts;
    if (ids != nullptr) {
      EXPECT_TRUE(ParseExplainList(ids, &follow, &texts));
    }
    RemovalsStart(&rec, max, follow, texts, std::vector<bool>(max + 1, true));
    rec.minseqlen = 3000;
    rec.minovl = 1000;
    rec.minwing = 1000;
    rec.minpci = 97.0f;
    rec.deltapci = 3.0f;
    cx.removals = &rec;
  }
  void Stage(stage_t s) { RemovalsStage(&rec, s); }
  // The cause recorded last at `end` (3 or 5) of read `id`, as "rule partner x a b".
  std::string Last(int id, int end) const { return Text(rec.fate[id].end[end == 3 ? 0 : 1]); }
  static std::string Text(const cause_t &c) {
    return std::string(RuleInfo(static_cast<rule_t>(c.rule)).name) + " " + std::to_string(c.partner) +
           " " + std::to_string(c.x) + " " + std::to_string(c.a) + " " + std::to_string(c.b);
  }
  // The removal table as --removed writes it.
  std::string Table() const {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    WriteRemovalTable(&rec, std::vector<bool>(rec.max + 1, true), out, "memory");
    fclose(out);
    std::string all(text, size);
    free(text);
    return all;
  }
  removals_t rec;
  stagectx_t cx;
};

// Each rule that removes an overlap records it at the end that held it, with the
// values it compared and the partner.
TEST(Removals, OverlapRulesRecordTheirValues) {
  {  // identity filter: 1 -> 3 at 95.00 below 99.00 - 3.00, and so is the record back
    Table tb(3);
    tb.Read(1, 5000).Add3(1, Ovl(2, 900, 9900)).Add3(1, Ovl(3, 800, 9500));
    tb.Read(3, 5000).Add5(3, Ovl(1, 800, 9505)).Add5(3, Ovl(2, 700, 9900));
    tb[1].bestpci3 = 9900;
    tb[3].bestpci5 = 9900;
    Record r(3);
    r.Stage(STAGE_IDENTITY);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CleanupBasedOnIdentity(tb.t, tb.max, 3.0f, r.cx).overlaps, 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.Last(1, 3), "below-best-identity 3 9500 9600 0");
    EXPECT_EQ(r.Last(3, 5), "back-below-best-identity 1 9505 9600 0");
  }
  {  // redundant: two overlaps with 2 at 1's 3' end; the shorter goes
    Table tb(2);
    tb.Read(1, 5000).Add3(1, Ovl(2, 300, 9800)).Add3(1, Ovl(2, 400, 9900));
    Record r(2);
    EXPECT_EQ(TagRedundantOverlapsOneEnd(tb.t, tb[1].ovl3, 1, &r.rec, 3), 1);
    EXPECT_EQ(r.Last(1, 3), "redundant 2 9800 300 400");
  }
  {  // double-linked: 2 at both ends of 1; the 5' one is shorter
    Table tb(2);
    tb.Read(1, 5000).Add3(1, Ovl(2, 400)).Add5(1, Ovl(2, 300));
    Record r(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RemoveDoubleLinked(tb.t, tb.max, r.cx).overlaps, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.Last(1, 5), "double-linked 2 0 300 400");
    EXPECT_EQ(r.Last(1, 3), "none 0 0 0 0");
  }
  {  // reciprocity: 2 lists no overlap with 1; 3 is removed
    Table tb(3);
    tb.Read(1, 5000).Add3(1, Ovl(2, 400)).Add5(1, Ovl(3, 300));
    tb.Read(2, 5000);
    tb.Read(3, 5000).Add3(3, Ovl(1, 300));
    tb[3].status = -1;
    Record r(3);
    EXPECT_EQ(CleanupNoReciprocalOneEnd(tb.t, tb[1].ovl3, 1, &r.rec, 3), 1);
    EXPECT_EQ(CleanupNoReciprocalOneEnd(tb.t, tb[1].ovl5, 1, &r.rec, 5), 1);
    EXPECT_EQ(r.Last(1, 3), "no-reciprocal 2 0 0 0");
    EXPECT_EQ(r.Last(1, 5), "partner-removed 3 0 0 0");
  }
  {  // validation: 1's best at 3' is 2; 3 is not overlapped by 2: rejected
    Table tb(3);
    tb.Read(1, 5000).Add3(1, Ovl(2, 900)).Add3(1, Ovl(3, 800));
    tb.Read(2, 5000);
    tb.Read(3, 5000);
    Record r(3);
    testing::internal::CaptureStderr();
    ValidateOverlapsOneEnd(tb.t, tb[1].ovl3, 1, "3", &r.rec);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.Last(1, 3), "inconsistent 3 0 2 0");
    // The same with the best's partner removed.
    Table gone(3);
    gone.Read(1, 5000).Add3(1, Ovl(2, 900)).Add3(1, Ovl(3, 800));
    gone.Read(2, 5000);
    gone[2].status = -1;
    testing::internal::CaptureStderr();
    ValidateOverlapsOneEnd(gone.t, gone[1].ovl3, 1, "3", &r.rec);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.Last(1, 3), "best-removed 3 0 2 0");
  }
  {  // compaction: an overlap whose partner is removed, and one not selected
    Table tb(3);
    tb.Read(1, 5000).Add3(1, Ovl(2, 400, 9900, 0, 1)).Add5(1, Ovl(3, 300, 9900, 0, 0));
    tb.Read(2, 5000);
    tb[2].status = -1;
    tb.Read(3, 5000);
    Record r(3);
    CompressListOfOverlapsOneEnd(tb.t, tb[1].ovl3, 1, &r.rec, 1, 3);
    CompressListOfOverlapsOneEnd(tb.t, tb[1].ovl5, 1, &r.rec, 1, 5);
    EXPECT_EQ(r.Last(1, 3), "partner-removed 2 1 0 0");
    EXPECT_EQ(r.Last(1, 5), "not-selected 3 0 0 0");
  }
}

// Each rule that removes a read makes it certain at once, with its values; a later
// rule does not replace the first cause.
TEST(Removals, ReadRulesRecordTheCause) {
  Table tb(5);
  // Read 1: its 3' wing is 200 (< 1000): removed in pass 1.
  tb.Read(1, 5000).Add3(1, Ovl(2, 4000, 9900, 200)).Add5(1, Ovl(2, 4000, 9900, 3000));
  // Reads 2 and 4 pass; 3 lies inside 2; 4 is nearly contained (its overlaps leave
  // 100 of its 5000 bases outside).
  tb.Read(2, 9000).Add3(2, Ovl(4, 4900, 9900, 2000)).Add5(2, Ovl(4, 4000, 9900, 2000));
  tb.Read(4, 5000).Add3(4, Ovl(2, 4900, 9900, 2000)).Add5(4, Ovl(2, 4900, 9900, 2000));
  tb.Read(3, 5000).Add3(3, Ovl(2, 3000, 9900, 2000)).Add5(3, Ovl(2, 3000, 9900, 2000));
  Record r(5);
  r.Stage(STAGE_WINGS);
  testing::internal::CaptureStderr();
  InitWings(tb.t, tb.max, r.cx);
  const stagedone_t wings = IterativeCheckOfWings(tb.t, tb.max, 1000, r.cx);
  EXPECT_EQ(wings.reads, 1);
  r.Stage(STAGE_CONTAINED);
  containments_t lines;
  lines.push_back({3, 2});
  lines.push_back({3, 4});
  RemoveContained("unused", tb.t, tb.max, 1000, r.cx, passopts_t{}, &lines);
  testing::internal::GetCapturedStderr();
  const fate_t *f = r.rec.fate;
  EXPECT_EQ(Record::Text(f[1].end[0]), "short-wing -1 1 200 3000");
  EXPECT_NE(f[1].certain, 0);
  EXPECT_EQ(Record::Text(f[3].end[0]), "contained 2 0 0 0");
  EXPECT_EQ(Record::Text(f[4].end[0]), "nearly-contained -1 0 100 5000");
  EXPECT_EQ(CauseValues(&r.rec, f[1].end[0]), "pass=1 wing3=200 wing5=3000 minwing=1000");
  EXPECT_EQ(CauseValues(&r.rec, f[4].end[0]), "outside=100 length=5000 minwing=1000");
  // A second rule on a read already certain changes nothing.
  RecordRead(&r.rec, RULE_SHORT_WING, 3);
  EXPECT_EQ(Record::Text(f[3].end[0]), "contained 2 0 0 0");
}

// At the end of a stage: a read with an end left without a live overlap has the
// last removal at that end as its cause; a read leaves the output when no line a
// dump would write names it. The removal table lists the reads that left.
TEST(Removals, StageEndFindsCausesAndWhoLeftTheOutput) {
  Table tb(6);
  // 1 <-> 2 <-> 3 reciprocal, 3's 5' end only with 4; 5 holds 6 at one end only.
  tb.Read(1, 5000).Add3(1, Ovl(2, 400)).Add5(1, Ovl(2, 300));
  tb.Read(2, 5000).Add3(2, Ovl(3, 400)).Add5(2, Ovl(1, 400));
  tb.Read(3, 5000).Add3(3, Ovl(2, 400)).Add5(3, Ovl(4, 300));
  tb.Read(4, 5000).Add3(4, Ovl(3, 300)).Add5(4, Ovl(2, 200));
  tb.Read(5, 5000).Add3(5, Ovl(6, 500));
  Record r(6);
  r.Stage(STAGE_LOADING);
  RemovalsStageEnd(&r.rec, tb.t);
  // Read 0 is named by no line: it left at loading; read 5 has no overlap at its 5'
  // end; 6 is named as a target only, and stays in the output.
  EXPECT_EQ(LeftAt(&r.rec, 0), STAGE_LOADING);
  EXPECT_EQ(LeftAt(&r.rec, 6), kStageCount);
  EXPECT_EQ(Record::Text(r.rec.fate[5].end[0]), "end-not-loaded -1 0 0 0");
  EXPECT_EQ(LeftAt(&r.rec, 5), kStageCount);  // its 3' line is still written

  r.Stage(STAGE_DOUBLE_LINKED);
  testing::internal::CaptureStderr();
  RemoveDoubleLinked(tb.t, tb.max, r.cx);  // 1's 5' overlap with 2 goes
  testing::internal::GetCapturedStderr();
  RemovalsStageEnd(&r.rec, tb.t);
  EXPECT_EQ(Record::Text(r.rec.fate[1].end[0]), "double-linked 2 0 300 400");
  EXPECT_EQ(LeftAt(&r.rec, 1), kStageCount);  // 1 -> 2 is still written

  r.Stage(STAGE_WINGS);
  tb[4].status = -1;  // as a read rule would, without recording it
  RemovalsStageEnd(&r.rec, tb.t);
  // 3's 5' end held only 4: its cause is 4's removal.
  EXPECT_EQ(Record::Text(r.rec.fate[3].end[0]), "partner-removed 4 0 0 0");
  EXPECT_EQ(CauseValues(&r.rec, r.rec.fate[3].end[0]), "end=5'");
  EXPECT_EQ(LeftAt(&r.rec, 4), STAGE_WINGS);

  r.Stage(STAGE_COMPACTION);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CompressListOfOverlaps(tb.t, tb.max, 0, r.cx), 1);  // 2 only
  testing::internal::GetCapturedStderr();
  RemovalsStageEnd(&r.rec, tb.t);
  EXPECT_EQ(LeftAt(&r.rec, 1), STAGE_COMPACTION);
  EXPECT_EQ(LeftAt(&r.rec, 3), STAGE_COMPACTION);
  EXPECT_EQ(LeftAt(&r.rec, 5), STAGE_COMPACTION);
  EXPECT_EQ(LeftAt(&r.rec, 6), STAGE_COMPACTION);
  EXPECT_EQ(LeftAt(&r.rec, 2), STAGE_COMPACTION);  // its partners are all gone
  EXPECT_EQ(r.Table(),
            "read\tstage\trule\tvalues\tpartner\n"
            "0\tloading\tno-line\t-\t-\n"
            "1\tcompaction\tdouble-linked\tend=5' len=300 other-len=400\t2\n"
            "2\tcompaction\tpartner-removed\tend=3'\t3\n"
            "3\tcompaction\tpartner-removed\tend=5'\t4\n"
            "4\twing check\tnone\t-\t-\n"
            "5\tcompaction\tend-not-loaded\tend=5'\t-\n"
            "6\tcompaction\tno-line\t-\t-\n");
}

// The load counts, per query read, the lines each loading rule set aside; a read none
// of whose lines was loaded has as its cause the rule that set most of them aside.
TEST(Removals, LoadingRulesGiveTheCauseOfReadsNeverLoaded) {
  // Read 1 (2000 long) is the query of 3 lines, all too short; read 2's lines are
  // two of low identity and one containment line; read 3 has one line that reaches
  // neither end; read 4 is the query of no line.
  const std::string text =
      "1 5 -1 99.0 0 0 1500 2000 0 0 1500 5000 overlap\n"
      "1 6 -1 99.0 0 0 1500 2000 0 0 1500 5000 overlap\n"
      "1 7 -1 99.0 0 500 2000 2000 0 0 1500 5000 overlap\n"
      "2 5 -1 90.0 0 0 1500 5000 0 0 1500 5000 overlap\n"
      "2 6 -1 91.0 0 0 1500 5000 0 0 1500 5000 overlap\n"
      "2 7 -1 99.0 0 0 5000 5000 0 0 5000 6000 contained\n"
      "3 5 -1 99.0 0 100 1600 5000 0 0 1500 5000 overlap\n"
      "---\n";
  const std::string path = stagefix::WriteTempFile("removals_load", text);
  Table tb(7);
  Record r(7, "1,2,3,4");
  r.rec.log = stderr;
  r.Stage(STAGE_LOADING);
  const loadfilter_t f = {LOAD_MODE_FILTER, 1000, 3000, 97.0f, 1, tb.regions};
  loadcounts_t counts;
  loadextras_t x;
  x.removals = &r.rec;
  x.counts = &counts;
  testing::internal::CaptureStderr();
  LoadOverlaps(path.c_str(), tb.t, tb.max, f, passopts_t{}, &x);
  ExplainLoad(&r.rec, tb.t);
  RemovalsStageEnd(&r.rec, tb.t);
  ExplainVerdicts(&r.rec, tb.t, "reads.fasta");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(counts.lines, 8);
  EXPECT_EQ(counts.markers, 1);
  EXPECT_EQ(counts.rule[RULE_SHORT_QUERY - kFirstLoadRule], 3);
  EXPECT_EQ(counts.rule[RULE_LOW_IDENTITY - kFirstLoadRule], 2);
  EXPECT_EQ(counts.rule[RULE_CONTAINMENT - kFirstLoadRule], 1);
  EXPECT_EQ(counts.loaded, 1);
  EXPECT_EQ(counts.neither, 1);
  Strings explain;
  for (const std::string &l : MessageLines(err))
    if (l.compare(0, 9, "Explain: ") == 0) explain.push_back(l);
  EXPECT_EQ(explain,
            (Strings{
                "Explain: loading: read 1: 3 line(s) with it as query, 0 loaded; set aside: "
                "short-query 3 (length=2000 minseqlen=3000)",
                "Explain: loading: read 2: 3 line(s) with it as query, 0 loaded; set aside: "
                "containment-line 1, low-identity 2 (minpci=97)",
                "Explain: loading: read 3: 1 line(s) with it as query, 0 loaded; set aside: "
                "neither-end 1",
                "Explain: loading: read 4: 0 line(s) with it as query, 0 loaded",
                "Explain: read 1: removed at loading: short-query: lines=3 of=3 length=2000 "
                "minseqlen=3000",
                "Explain: read 2: removed at loading: low-identity: lines=2 of=3 minpci=97",
                "Explain: read 3: removed at loading: neither-end: start=100 end=1600 length=5000",
                "Explain: read 4: removed at loading: no-line",
            }));
}

// The events of a followed read come out as the stages decide, with the rule and
// its values; its verdict names the cause, not the compaction that applied it.
TEST(Removals, ExplanationsAreViewsOfTheRecord) {
  Table tb(3);
  tb.Read(1, 5000).Add3(1, Ovl(2, 900)).Add3(1, Ovl(3, 800)).Add5(1, Ovl(2, 700));
  tb.Read(2, 5000).Add3(2, Ovl(1, 900)).Add5(2, Ovl(1, 700));
  tb.Read(3, 5000).Add3(3, Ovl(1, 800)).Add5(3, Ovl(2, 500));
  Record r(3, "3");
  r.rec.log = stderr;
  r.cx.threads = 1;
  testing::internal::CaptureStderr();
  r.Stage(STAGE_VALIDATION);
  ValidateOverlapsOneEnd(tb.t, tb[1].ovl3, 1, "3", &r.rec);  // 1 -> 3 is rejected
  RemovalsStageEnd(&r.rec, tb.t);
  r.Stage(STAGE_RECIPROCITY);
  // 3 -> 2 has no record back; 3 -> 1 keeps one (1 -> 3, removed but still listed).
  CleanupNoReciprocal(tb.t, tb.max, r.cx);
  RemovalsStageEnd(&r.rec, tb.t);
  ExplainVerdicts(&r.rec, tb.t, "reads.fasta");
  Strings explain;
  for (const std::string &l : MessageLines(testing::internal::GetCapturedStderr()))
    if (l.compare(0, 9, "Explain: ") == 0) explain.push_back(l);
  EXPECT_EQ(explain,
            (Strings{
                "Explain: validation: read 3: overlap 1 -> 3 (1's 3' end, len 800, identity "
                "99.00) removed by inconsistent: best-partner=2",
                "Explain: reciprocity: read 3: overlap 3 -> 2 (3's 5' end, len 500, identity "
                "99.00) removed by no-reciprocal",
                "Explain: read 3: removed at reciprocity: its 5' end lost its last overlap: "
                "no-reciprocal, partner 2",
            }));
}

TEST(ExplainList, AcceptsCommaSeparatedDecimalsAndAddsUp) {
  struct Case {
    const char *text;
    std::vector<int64_t> ids;
  };
  const Case cases[] = {
      {"0", {0}},
      {"7", {7}},
      {"1,3,12", {1, 3, 12}},
      {"007,12", {7, 12}},                       // leading zeros, as in FASTA names
      {"5,3,5,3", {5, 3}},                       // repeats kept once, first order
      {"7,007", {7}},                            // the same read written twice
      {"2147483648", {2147483648LL}},            // beyond any read: kept, names none
      {"99999999999999999999999", {INT64_MAX}},  // saturated
  };
  for (const Case &c : cases) {
    std::vector<int64_t> ids;
    std::vector<std::string> texts;
    EXPECT_TRUE(ParseExplainList(c.text, &ids, &texts)) << c.text;
    EXPECT_EQ(ids, c.ids) << c.text;
  }
  // Lists given one after the other add up, repeats kept once.
  std::vector<int64_t> ids;
  std::vector<std::string> texts;
  ASSERT_TRUE(ParseExplainList("007,99999999999999999999999", &ids, &texts));
  ASSERT_TRUE(ParseExplainList("7,3", &ids, &texts));
  EXPECT_EQ(ids, (std::vector<int64_t>{7, INT64_MAX, 3}));
  EXPECT_EQ(texts, (Strings{"007", "99999999999999999999999", "3"}));
}

TEST(ExplainList, RefusesAnythingElseAndKeepsWhatItHad) {
  for (const char *text : {"", ",", "1,", ",1", "1,,2", "-1", "+1", " 1", "1 ", "1, 2", "a",
                           "1.5", "1;2", "0x10", "1e3", "3,-4", "all"}) {
    std::vector<int64_t> ids = {9};
    std::vector<std::string> texts = {"9"};
    EXPECT_FALSE(ParseExplainList(text, &ids, &texts)) << ">" << text << "<";
    EXPECT_EQ(ids, (std::vector<int64_t>{9})) << text;
    EXPECT_EQ(texts, (Strings{"9"})) << text;
  }
  std::vector<int64_t> ids;
  std::vector<std::string> texts;
  EXPECT_FALSE(ParseExplainList(nullptr, &ids, &texts));
}

// Every rule has a name, a stage, and values with keys; the names are unique.
TEST(Removals, TheRuleTableIsComplete) {
  std::vector<std::string> names;
  for (int k = 1; k < kRuleCount; k++) {
    const ruleinfo_t &info = RuleInfo(static_cast<rule_t>(k));
    ASSERT_NE(info.name, nullptr) << k;
    EXPECT_NE(std::string(info.meaning), "") << info.name;
    for (const std::string &n : names) EXPECT_NE(n, info.name);
    names.push_back(info.name);
  }
  for (int s = 0; s < kStageCount; s++) EXPECT_NE(std::string(StageName(static_cast<stage_t>(s))), "");
}

}  // namespace
