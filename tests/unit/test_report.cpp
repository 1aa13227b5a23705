#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "report.h"
#include "stage_fixtures.h"
#include "summary.h"
#include "test_files.h"

namespace {

bool FileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

using json = nlohmann::json;
using stagefix::Ovl;
using stagefix::Table;

// A run of two stages over a table of reads 0..3 at least, with one output written.
void RecordRun(Table &tb, const std::string &output) {
  char prog[] = "ovsift", a1[] = "--minpci", a2[] = "97.3";
  char *argv[] = {prog, a1, a2};
  SummaryBegin(3, argv);
  SummaryLoading(tb.t, tb.max);
  SummaryStage("reciprocity", tb.t, tb.max);
  tb[3].status = -1;
  SummaryOutput(output.c_str());
}

TEST(Report, FieldsOfTheJsonObject) {
  TempDir dir;
  std::string reads = dir.Write("r.fasta.gz", std::string(123, 'x'));
  std::string out = dir.Write("o.02.reciprocal.ovl", "1 2 a\n2 1 b\n---\n");
  Table tb(3);
  tb.Read(1, 5000).Add3(1, Ovl(2, 400)).Add5(1, Ovl(3, 300));
  tb.Read(2, 5000).Add5(2, Ovl(1, 400));
  tb.Read(3, 5000).Add3(3, Ovl(1, 300));
  ReportReset();
  RecordRun(tb, out);
  SummaryOutputWritten(3, 2);
  ReportSettingInt("minwing", 1000);
  ReportSettingFloat("minpci", 97.3f);
  ReportSettingFlag("only-rbh", true);
  ReportSettingText("specificregions", nullptr);
  ReportSettingText("ovlout", "o");
  ReportInput("reads", reads.c_str());
  ReportInput("overlaps", dir.Name("absent.ovl.XZ").c_str());
  testing::internal::CaptureStderr();
  SummaryFinish(RUN_FINISHED);  // counts the output's lines; no report file asked for
  testing::internal::GetCapturedStderr();

  json j = json::parse(ReportJson(RUN_FINISHED, SummaryClock()));
  EXPECT_EQ(j["program"], "ovsift");
  EXPECT_FALSE(j["version"].get<std::string>().empty());
  EXPECT_EQ(j["command_line"], json({"ovsift", "--minpci", "97.3"}));
  const json &s = j["settings"];
  EXPECT_TRUE(s["minwing"].is_number_integer());
  EXPECT_EQ(s["minwing"], 1000);
  EXPECT_EQ(s["minpci"].dump(), "97.3");  // the shortest decimal of the float
  EXPECT_EQ(s["only-rbh"], true);
  EXPECT_TRUE(s["specificregions"].is_null());
  EXPECT_EQ(s["ovlout"], "o");
  ASSERT_EQ(j["inputs"].size(), 2u);
  EXPECT_EQ(j["inputs"][0], json({{"role", "reads"}, {"name", reads}, {"bytes", 123},
                                  {"compression", "gzip"}}));
  EXPECT_TRUE(j["inputs"][1]["bytes"].is_null());
  EXPECT_EQ(j["inputs"][1]["compression"], "xz");
  ASSERT_EQ(j["stages"].size(), 2u);
  const json &load = j["stages"][0];
  EXPECT_EQ(load["name"], "loading");
  EXPECT_EQ(load["reads"], 3);
  EXPECT_EQ(load["overlaps"], 4);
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
  EXPECT_GT(j["peak_memory_mb"].get<double>(), 0.0);
  EXPECT_GE(j["cpu_seconds"].get<double>(), 0.0);
  EXPECT_GE(j["wall_seconds"].get<double>(), 0.0);
  EXPECT_EQ(j["outcome"], "finished");
  EXPECT_TRUE(j["stopped_at"].is_null());

  json stopped = json::parse(ReportJson(RUN_STOPPED, SummaryClock()));
  EXPECT_EQ(stopped["outcome"], "stopped");
  EXPECT_EQ(stopped["stopped_at"], "reciprocity");
  ReportReset();
  SummaryReset();
}

TEST(Report, WrittenUnderATemporaryNameThenRenamed) {
  TempDir dir;
  std::string path = dir.Name("run.json");
  std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
  Table tb(3);
  ReportReset();
  RecordRun(tb, dir.Name("none.ovl"));
  ReportOpen(path.c_str());
  EXPECT_TRUE(FileExists(temp));
  EXPECT_FALSE(dir.Exists("run.json"));  // nothing under the name until it is whole
  testing::internal::CaptureStderr();
  SummaryFinish(RUN_FINISHED);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(FileExists(temp));
  json j = json::parse(TempDir::Read(path));
  EXPECT_EQ(j["outcome"], "finished");
  EXPECT_TRUE(j["outputs"][0]["lines"].is_null());  // the output was never written
  ReportReset();
  SummaryReset();
}

TEST(Report, AFolderThatCannotTakeItFailsAtOnce) {
  TempDir dir;
  std::string path = dir.Name("no/such/folder/run.json");
  ReportReset();
  EXPECT_EXIT(ReportOpen(path.c_str()), testing::ExitedWithCode(1),
              "ovsift/FATAL error: unable to create the report >.*run.json\\.[0-9]+\\.tmp< "
              "\\(No such file or directory\\)");
}

TEST(Report, ARunEndingOtherwiseLeavesNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.Name("run.json");
  ReportReset();
  // The child process asks for the report, then fails.
  EXPECT_EXIT(
      {
        ReportOpen(path.c_str());
        std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
        fprintf(stderr, "temporary %s\n", FileExists(temp) ? "present" : "absent");
        exit(1);
      },
      testing::ExitedWithCode(1), "temporary present");
  EXPECT_FALSE(dir.Exists("run.json"));
  std::string cmd = "ls -A '" + dir.path + "' | wc -l";
  FILE *ls = popen(cmd.c_str(), "r");
  int n = -1;
  ASSERT_EQ(fscanf(ls, "%d", &n), 1);
  pclose(ls);
  EXPECT_EQ(n, 0);  // the child removed its temporary file
}

TEST(Report, ACleanupSignalRemovesTheTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    const std::string path = dir.Name("run.json");
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A signal ignored by the shell that started the tests is left ignored by the
      // handlers: let it through. (Handlers installed by an earlier test stay.)
      struct sigaction was;
      if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) signal(sig, SIG_DFL);
      ReportReset();
      ReportOpen(path.c_str());
      if (!FileExists(path + "." + std::to_string(getpid()) + ".tmp")) _exit(2);
      raise(sig);
      _exit(0);  // not reached
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    std::string cmd = "ls -A '" + dir.path + "' | wc -l";
    FILE *ls = popen(cmd.c_str(), "r");
    int n = -1;
    ASSERT_EQ(fscanf(ls, "%d", &n), 1);
    pclose(ls);
    EXPECT_EQ(n, 0) << strsignal(sig);
  }
}

}  // namespace
