/*
 * Tests the JSON report of a run, from the fields of its text to the life of its file on disk. A
 * summary is filled step by step, a reportrun_t gathers pointers to it and to the removal counts
 * or histograms, and ReportJson turns these, with the recorded settings and inputs, into text that
 * is parsed back and compared. The file tests call ReportOpen early and ReportWrite once the
 * summary is closed, and count the entries of a folder to see the temporary file come and go.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "report.h"
#include "run_fixtures.h"
#include "stage_fixtures.h"
#include "summary.h"
#include "test_files.h"

namespace {

using json = nlohmann::json;
using stagefix::Ovl;
using stagefix::Table;

// Entries of a folder other than "." and "..".
int Entries(const std::string &dir) {
  // The shell does the counting, so the folder name must hold no single quote. A count that cannot
  // be read comes back as -1, which matches none of the counts the tests expect.
  std::string cmd = "ls -A '" + dir + "' | wc -l";
  FILE *ls = popen(cmd.c_str(), "r");
  int n = -1;
  if (fscanf(ls, "%d", &n) != 1) n = -1;
  pclose(ls);
  return n;
}

// A run of two stages over a table of reads 0..3 at least, with one output written.
void RecordRun(summary_t *s, Table &tb, const std::string &output) {
  char prog[] = "ovsift", a1[] = "--minpci", a2[] = "97.3";
  char *argv[] = {prog, a1, a2};
  SummaryBegin(s, 3, argv);
  SummaryLoading(s, tb.t, tb.max, 1);
  SummaryStage(s, "reciprocity");
  // The read is marked after the stage has begun, so that its loss is charged to reciprocity: with
  // three reads, loading keeps its 3 and this stage shows 2.
  tb[3].status = -1;
  SummaryOutput(s, output.c_str());
}

TEST(Report, FieldsOfTheJsonObject) {
  TempDir dir;
  // The content is 123 plain x's, so the gzip expected below follows from the ending of the name
  // and not from the bytes of the file.
  std::string reads = dir.Write("r.fasta.gz", std::string(123, 'x'));
  std::string out = dir.Write("o.02.reciprocal.ovl", "1 2 a\n2 1 b\n---\n");
  Table tb(3);
  // Each link is entered from both of its reads: 1 with 2 and 1 with 3 give four overlaps. Taking
  // read 3 out drops its own entry and the one read 1 holds on it, which leaves two.
  tb.Read(1, 5000).Add3(1, Ovl(2, 400)).Add5(1, Ovl(3, 300));
  tb.Read(2, 5000).Add5(2, Ovl(1, 400));
  tb.Read(3, 5000).Add3(3, Ovl(1, 300));
  summary_t sum;
  report_t r;
  RecordRun(&sum, tb, out);
  SummaryOutputWritten(&sum, 3, 2);
  SummaryClose(&sum);
  ReportSettingInt(&r, "minwing", 1000);
  ReportSettingFloat(&r, "minpci", 97.3f);
  ReportSettingFlag(&r, "only-rbh", true);
  ReportSettingText(&r, "specificregions", nullptr);
  ReportSettingText(&r, "ovlout", "o");
  ReportInput(&r, "reads", reads.c_str());
  // The file does not exist, so its size is null, while the compression is still told from the
  // ending, in capitals here.
  ReportInput(&r, "overlaps", dir.Name("absent.ovl.XZ").c_str());
  sum.have_load = true;
  sum.load.lines = 10;
  // The array starts at the first load rule, so the rule number is shifted by kFirstLoadRule. The
  // figures add up: 6 lines set aside and 4 loaded make the 10 read.
  sum.load.rule[RULE_CONTAINMENT - kFirstLoadRule] = 6;
  sum.load.loaded = 4;
  removalcounts_t counts;
  counts.n[STAGE_RECIPROCITY][RULE_NO_RECIPROCAL] = 1;
  counts.total = 1;

  reportrun_t run;
  run.summary = &sum;
  run.counts = &counts;
  run.clock = SummaryClock(sum);
  json j = json::parse(ReportJson(r, run));
  EXPECT_EQ(j["program"], "ovsift");
  EXPECT_FALSE(j["version"].get<std::string>().empty());
  EXPECT_EQ(j["command_line"], json({"ovsift", "--minpci", "97.3"}));
  const json &s = j["settings"];
  // The type is checked apart from the value, because the JSON library also holds 1000.0 equal to
  // 1000.
  EXPECT_TRUE(s["minwing"].is_number_integer());
  EXPECT_EQ(s["minwing"], 1000);
  EXPECT_EQ(s["minpci"].dump(), "97.3");  // the shortest decimal of the float
  EXPECT_EQ(s["only-rbh"], true);
  EXPECT_TRUE(s["specificregions"].is_null());
  EXPECT_EQ(s["ovlout"], "o");
  ASSERT_EQ(j["inputs"].size(), 2u);
  // A braced list made up of pairs that start with a string becomes an object in nlohmann; the
  // command line above, a list of plain strings, becomes an array.
  EXPECT_EQ(j["inputs"][0], json({{"role", "reads"}, {"name", reads}, {"bytes", 123},
                                  {"compression", "gzip"}}));
  EXPECT_TRUE(j["inputs"][1]["bytes"].is_null());
  EXPECT_EQ(j["inputs"][1]["compression"], "xz");
  EXPECT_EQ(j["overlap_lines"]["lines"], 10);
  EXPECT_EQ(j["overlap_lines"]["set_aside"]["containment-line"], 6);
  EXPECT_EQ(j["overlap_lines"]["loaded"], 4);
  ASSERT_EQ(j["stages"].size(), 2u);
  const json &load = j["stages"][0];
  EXPECT_EQ(load["name"], "loading");
  EXPECT_EQ(load["reads"], 3);
  EXPECT_EQ(load["overlaps"], 4);
  // Loading has no stage before it to subtract from, so its removed figures are null and not 0.
  // The next stage gives differences: 3 - 2 reads and 4 - 2 overlaps.
  EXPECT_TRUE(load["reads_removed"].is_null());
  EXPECT_TRUE(load["overlaps_removed"].is_null());
  const json &rbh = j["stages"][1];
  EXPECT_EQ(rbh["reads"], 2);
  EXPECT_EQ(rbh["overlaps"], 2);
  EXPECT_EQ(rbh["reads_removed"], 1);
  EXPECT_EQ(rbh["overlaps_removed"], 2);
  EXPECT_GE(rbh["seconds"].get<double>(), 0.0);
  ASSERT_EQ(j["outputs"].size(), 1u);
  EXPECT_EQ(j["outputs"][0]["name"], out);
  EXPECT_EQ(j["outputs"][0]["lines"], 3);
  EXPECT_EQ(j["outputs"][0]["overlaps"], 2);
  EXPECT_EQ(j["removed"]["reads"], 1);
  EXPECT_EQ(j["removed"]["by_stage"],
            json::parse(R"([{"stage":"reciprocity","reads":1,"rules":{"no-reciprocal":1}}])"));
  EXPECT_GT(j["peak_memory_mb"].get<double>(), 0.0);
  EXPECT_GE(j["cpu_seconds"].get<double>(), 0.0);
  EXPECT_GE(j["wall_seconds"].get<double>(), 0.0);
  EXPECT_EQ(j["outcome"], "finished");
  EXPECT_TRUE(j["stopped_at"].is_null());

  // Only the outcome changes. The summary is the same, so the place where the run stopped is the
  // last stage it recorded.
  run.outcome = RUN_STOPPED;
  json stopped = json::parse(ReportJson(r, run));
  EXPECT_EQ(stopped["outcome"], "stopped");
  EXPECT_EQ(stopped["stopped_at"], "reciprocity");
}

TEST(Report, HistogramsWithTheirBinsAndThresholds) {
  runfix::SmallRun run;
  json j = json::parse(ReportJson(run.r, run.run));
  const json &h = j.at("histograms");
  // The plain json type sorts its keys, so the text is parsed a second time into a type that keeps
  // the order in which the names were written.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(ReportJson(run.r, run.run));
  for (const char *point : {"loading", "final"}) {
    std::vector<std::string> names;
    const nlohmann::ordered_json &set = ordered.at("histograms").at(point);
    for (auto e = set.begin(); e != set.end(); ++e) names.push_back(e.key());
    EXPECT_EQ(names, (std::vector<std::string>{"identity", "overlap_length", "read_length",
                                               "overlaps_per_read_end",
                                               "best_wing_per_read_end"}));
    for (const json &one : h.at(point)) {
      // Bin i lies from edges[i] to edges[i + 1]; every value is in a bin, below or above.
      EXPECT_EQ(one.at("edges").size(), one.at("counts").size() + 1);
      long long n = one.at("below").get<long long>() + one.at("above").get<long long>();
      for (const json &c : one.at("counts")) n += c.get<long long>();
      EXPECT_EQ(n, one.at("total").get<long long>());
      EXPECT_FALSE(one.at("title").get<std::string>().empty());
    }
  }
  // Identity: 0.5 % bins from 80 % to 100 %; 70 % below them.
  const json &id = h["loading"]["identity"];
  EXPECT_EQ(id["unit"], "percent");
  EXPECT_EQ(id["thresholds"], json::parse(R"([{"option": "minpci", "value": 97.5}])"));
  // A range of 20 % in steps of 0.5 % makes 40 bins and so 41 edges; edge 34 is 80 + 34 * 0.5 =
  // 97.
  ASSERT_EQ(id["edges"].size(), 41u);
  EXPECT_EQ(id["edges"][0], 80.0);
  EXPECT_EQ(id["edges"][34], 97.0);
  EXPECT_EQ(id["edges"][40], 100.0);
  EXPECT_EQ(id["total"], 6);
  EXPECT_EQ(id["below"], 1);
  EXPECT_EQ(id["counts"][20], 1);  // 90.00
  EXPECT_EQ(id["counts"][34], 2);  // 97.00
  EXPECT_EQ(id["counts"][39], 2);  // 99.50
  // Lengths: from the bin of 400 (its threshold, 1000, lies above) to that of 20000,
  // integral edges.
  const json &len = h["loading"]["overlap_length"];
  EXPECT_EQ(len["thresholds"], json::parse(R"([{"option": "minovl", "value": 1000}])"));
  EXPECT_EQ(len["edges"].front(), 384);    // [384, 448) holds 400
  EXPECT_EQ(len["edges"].back(), 20480);   // [16384, 20480) holds 20000
  EXPECT_EQ(len["counts"].front(), 1);
  EXPECT_EQ(len["counts"].back(), 1);
  EXPECT_TRUE(len["edges"][1].is_number_integer());
  EXPECT_EQ(h["loading"]["read_length"]["thresholds"][0]["option"], "minseqlen");
  EXPECT_TRUE(h["loading"]["overlaps_per_read_end"]["thresholds"].empty());
  EXPECT_EQ(h["loading"]["best_wing_per_read_end"]["thresholds"],
            json::parse(R"([{"option": "minwing", "value": 1000}])"));
  // At the end: reads 1 and 2, their four ends.
  EXPECT_EQ(h["final"]["read_length"]["total"], 2);
  EXPECT_EQ(h["final"]["overlaps_per_read_end"]["total"], 4);
  EXPECT_EQ(h["final"]["identity"]["total"], 2);
  // No final point when the run never counted it; no histograms without them.
  run.dists.have_final = false;
  // The references h, id and len point into the old value of j and must not be used after this
  // assignment.
  j = json::parse(ReportJson(run.r, run.run));
  EXPECT_TRUE(j["histograms"].contains("loading"));
  EXPECT_FALSE(j["histograms"].contains("final"));
  run.run.dists = nullptr;
  EXPECT_FALSE(json::parse(ReportJson(run.r, run.run)).contains("histograms"));
}

TEST(Report, WrittenUnderATemporaryNameThenRenamed) {
  TempDir dir;
  std::string path = dir.Name("run.json");
  Table tb(3);
  summary_t sum;
  report_t r;
  RecordRun(&sum, tb, dir.Name("none.ovl"));
  ReportOpen(&r, path.c_str());
  EXPECT_EQ(Entries(dir.path), 1);       // its temporary file
  EXPECT_FALSE(dir.Exists("run.json"));  // nothing under the name until it is whole
  SummaryClose(&sum);
  reportrun_t run;
  run.summary = &sum;
  run.clock = SummaryClock(sum);
  ReportWrite(&r, run);
  // One entry before and one after: the temporary file has become the report, and no second file
  // is left beside it.
  EXPECT_EQ(Entries(dir.path), 1);  // the report only
  json j = json::parse(TempDir::Read(path));
  EXPECT_EQ(j["outcome"], "finished");
  EXPECT_TRUE(j["outputs"][0]["lines"].is_null());  // the output was never written
}

TEST(Report, AFolderThatCannotTakeItFailsAtOnce) {
  TempDir dir;
  std::string path = dir.Name("no/such/folder/run.json");
  report_t r;
  EXPECT_EXIT(ReportOpen(&r, path.c_str()), testing::ExitedWithCode(1),
              "FATAL error: .*run.json.*No such file or directory");
}

// A run that fails, or that a signal ends, leaves no temporary file of the report.
TEST(Report, ARunEndingOtherwiseLeavesNoTemporaryFile) {
  for (int how : {0, SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    std::string path = dir.Name("run.json");
    // The ending must happen in a process of its own. Neither exit nor a signal destroys the
    // child's local objects, so its copies of r and dir do not tidy up, and the folder stays for
    // the parent to look at.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      report_t r;
      ReportOpen(&r, path.c_str());
      // Status 3 fails the parent's check in every case, so a child that had no temporary file to
      // remove cannot pass as one that removed it.
      if (Entries(dir.path) != 1) _exit(3);  // the temporary file must be there
      if (how != 0) raise(how);
      exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (how == 0)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << status;
    EXPECT_EQ(Entries(dir.path), 0) << "signal " << how;  // the child removed its file
  }
}

}  // namespace
