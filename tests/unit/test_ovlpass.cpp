// Faults met by a reading pass: the first faulty line in file order is reported,
// with its file and line, whatever the number of threads and the size of the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>

#include <unistd.h>

#include "general/progressline.h"
#include "general/system.h"
#include "ovlpass.h"
#include "test_files.h"

namespace {

void *NoResult(void *) { return nullptr; }
void NoClear(void *, void *) {}
void CheckOnly(void *, ovlblock_t *b) {
  ScanBlockLines(b, 5, [](const ovlline_t &, const char *, size_t, long long) {});
}
void NoCommit(void *, ovlblock_t *) {}
const ovlpassfns_t kCheck = {nullptr, NoResult, NoClear, CheckOnly, NoCommit, NoClear};

const char kGood[] = "1 2 3 99 0 0 10 10 0 0 10 10 overlap\n";


void ReadAll(const std::string &path, int threads, size_t block) {
  RunOverlapPass("Test", path.c_str(), 5, kCheck, nullptr, nullptr, passopts_t{threads, block});
}

TEST(OverlapPassThreads, CappedAtTheUsableProcessorsUnlessOversubscribed) {
  const int usable = UsableProcessors();
  EXPECT_EQ(PassThreads(usable + 3), usable);
  EXPECT_EQ(PassThreads(usable + 3, true), usable + 3);
  // Never fewer than one, never more than the most an oversubscribed run may start.
  EXPECT_EQ(PassThreads(0, true), 1);
  EXPECT_EQ(PassThreads(0), 1);
  EXPECT_EQ(PassThreads(1 << 30, true), std::max(usable, kMaxOversubscribedThreads));
}

TEST(OverlapPassDeathTest, ReportsTheFirstFaultInFileOrder) {
  TempDir dir;
  std::string many;
  for (int i = 0; i < 200; i++) many += kGood;
  // Line 201 and line 402 are faulty: the first is reported even when another
  // thread meets the second one first.
  std::string two_faults = many + "1 2 3\n" + many + "1 2 3 99 0 0 10 10 0 0 10 10\n";
  std::string bad = dir.Write("bad.ovl", two_faults);
  std::string range = dir.Write("range.ovl", many + "\n-1 2 3 99 0 0 10 10 0 0 10 10 overlap\n");
  std::string above = dir.Write("above.ovl", many + "1 6 3 99 0 0 10 10 0 0 10 10 overlap\n");
  std::string longline = dir.Write("long.ovl", many + std::string(kMaxOverlapLine + 1, '7') + "\n" +
                                                   many);
  for (int threads : {1, 2, 4}) {
    for (size_t block : {static_cast<size_t>(50), static_cast<size_t>(1000), kPassBlockBytes}) {
      EXPECT_EXIT(ReadAll(bad, threads, block), ::testing::ExitedWithCode(1),
                  "Test/FATAL error: malformed overlap line 201 of file >.*bad.ovl<: field 4 "
                  "\\(identity\\) is missing");
      EXPECT_EXIT(ReadAll(range, threads, block), ::testing::ExitedWithCode(1),
                  "Test/FATAL error: line 202 of file >.*range.ovl< names read -1, which is not "
                  "among the reads of the FASTA file \\(0 to 5\\)");
      EXPECT_EXIT(ReadAll(above, threads, block), ::testing::ExitedWithCode(1),
                  "line 201 of file >.*above.ovl< names read 6, which is not");
      EXPECT_EXIT(ReadAll(longline, threads, block), ::testing::ExitedWithCode(1),
                  "Test/FATAL error: line 201 of file >.*long.ovl< is longer than 99998 characters");
    }
  }
}

// Runs noted by a pass (ovlblock_t::runs), kept in commit order.
std::vector<linerun_t> g_runs;
void KeepRuns(void *, ovlblock_t *b) { g_runs.insert(g_runs.end(), b->runs.begin(), b->runs.end()); }
const ovlpassfns_t kNoting = {nullptr, NoResult, NoClear, CheckOnly, KeepRuns, NoClear};
bool GoneUnlessThree(const void *, int32_t qid) { return qid != 3; }

// A line read after runs left out unread is numbered in the file, the lines left out
// counted: a fault there (the file changed since its runs were noted) names its line.
TEST(OverlapPassDeathTest, AFaultAfterRunsLeftUnreadNamesItsLineInTheFile) {
  TempDir dir;
  // Runs of reads 1 to 4, each past the least stretch left out (left unread), or of
  // three lines (read, then squeezed out of the block).
  for (size_t per : {kLeastSkippedBytes / (sizeof kGood - 1) + 1, size_t{3}}) {
    std::string text;
    for (int q = 1; q <= 4; q++)
      for (size_t k = 0; k < per; k++) text += std::to_string(q) + (kGood + 1);
    const std::string path = dir.Write("runs.ovl", text);
    passopts_t note{1, kPassBlockBytes};
    note.note_runs = true;
    g_runs.clear();
    RunOverlapPass("Test", path.c_str(), 5, kNoting, nullptr, nullptr, note);
    ASSERT_EQ(g_runs.size(), 4u);
    // The third line of read 3's run goes bad in place.
    const size_t bad = 2 * per + 3;
    std::string changed = text;
    const size_t at = (bad - 1) * (sizeof kGood - 1);
    ASSERT_EQ(changed.compare(at, 2, "3 "), 0);
    changed.replace(at + 6, 2, "x9");
    dir.Write("runs.ovl", changed);
    for (int threads : {1, 2}) {
      for (size_t block : {4 * kLeastSkippedBytes, kPassBlockBytes}) {
        passopts_t skip{threads, block};
        skip.runs = g_runs.data();
        skip.nruns = g_runs.size();
        skip.gone = GoneUnlessThree;
        EXPECT_EXIT(RunOverlapPass("Test", path.c_str(), 5, kCheck, nullptr, nullptr, skip),
                    ::testing::ExitedWithCode(1),
                    "Test/FATAL error: malformed overlap line " + std::to_string(bad) + " of file >.*runs.ovl<")
            << per << " lines a run, " << threads << " threads, blocks of " << block;
      }
    }
  }
}

// A file cut short while a pass reads it (here by the pass's own first commit) is an
// error that names the file, never a short input, whoever reads the lost bytes.
const char *g_cut_path = nullptr;
void CutFileAtFirstCommit(void *, ovlblock_t *) {
  if (g_cut_path != nullptr && truncate(g_cut_path, 100) != 0) abort();
  g_cut_path = nullptr;
}
const ovlpassfns_t kCutting = {nullptr, NoResult, NoClear, CheckOnly, CutFileAtFirstCommit, NoClear};

TEST(OverlapPassDeathTest, AFileThatShrinksDuringThePassIsAnError) {
  TempDir dir;
  std::string many;
  for (int i = 0; i < 2000; i++) many += kGood;
  for (int threads : {1, 2}) {
    std::string path = dir.Write("cut" + std::to_string(threads) + ".ovl", many);
    EXPECT_EXIT(
        {
          g_cut_path = path.c_str();
          RunOverlapPass("Test", path.c_str(), 5, kCutting, nullptr, nullptr, passopts_t{threads, 64});
          exit(0);
        },
        ::testing::ExitedWithCode(1),
        "Test/FATAL error: unable to read file >.*cut[12].ovl< \\(it became shorter while it was "
        "read\\)")
        << threads << " threads";
  }
}

// The status line of a pass shows how much of the input is read: for a plain file
// read by byte ranges (its offset never moves) the ranges committed, for a compressed
// one the compressed bytes. A clock that moves a second at each reading lets every
// update that moves the counts by a 64 kB step be drawn: the percents drawn go up
// to the last such step.
double g_clock = 0;
double SecondPerReading(void) { return g_clock += 1.0; }

TEST(OverlapPass, StatusLineShowsThePartOfTheInputRead) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; i++) text += kGood;  // 740 kB: many blocks of 64 kB
  const std::string plain = dir.Write("plain.ovl", text);
  const std::string gz = plain + ".gz";
  ASSERT_EQ(system(("gzip -c '" + plain + "' > '" + gz + "'").c_str()), 0);
  for (const std::string &path : {plain, gz}) {
    for (int threads : {1, 2}) {
      const std::string screen = dir.Name("tty");
      const int fd = open(screen.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
      ASSERT_GE(fd, 0);
      ProgressAttach(fd, 200, SecondPerReading);
      ReadAll(path, threads, 64 * 1024);
      ProgressAttach(-1, 0, nullptr);
      close(fd);
      const std::string drawn = TempDir::Read(screen);
      // The percents drawn, in order.
      std::vector<double> percents;
      for (size_t at = drawn.find("\rTest: "); at != std::string::npos; at = drawn.find("\rTest: ", at + 1))
        percents.push_back(atof(drawn.c_str() + at + 7));
      SCOPED_TRACE(path + ", " + std::to_string(threads) + " threads");
      ASSERT_GE(percents.size(), 3u) << drawn;
      EXPECT_EQ(percents.front(), 0.0);
      EXPECT_GE(percents.back(), 90.0) << drawn;
      EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << drawn;
    }
  }
}

}  // namespace
