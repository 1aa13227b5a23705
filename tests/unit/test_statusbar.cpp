/*
 * Pins down the exact bytes the progress displays write to stderr and the step they return. Each
 * check captures stderr around one call, so a stray blank or a missing carriage return fails the
 * test. The single bar is compared with a line rebuilt by Bar. The multi-worker line goes through
 * SmpLine, which sets up the template and its status line, draws through a thread record and
 * releases both at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "general/statusbar.h"
#include "general/threads.h"

namespace {

const std::string kFull = "====";
const std::string kEmpty = "    ";

std::string Bar(int filled, const std::string &percent) {
  std::string s = "\r|";
  for (int i = 0; i < 10; i++) s += i < filled ? kFull : kEmpty;
  return s + "| " + percent + "%";
}

TEST(StatusBar, DrawsSegmentsAndPercentage) {
  struct Case {
    uint64_t done, total, step;
    int filled;
    const char *percent;
  };
  // The expected step is a tenth of the total, rounded down but at least 1, and the filled
  // segments are done / step, capped at ten. For 1000 of 1005 the step is 100, so all ten segments
  // are filled while the percentage, rounded down, still reads 99.
  const Case cases[] = {
      {0, 0, 1, 1, "100"},  // an empty loop is drawn as done
      {50, 100, 10, 5, "50"},
      {5, 5, 1, 5, "100"},  // fewer than ten items: one item per segment
      {0, 100, 10, 0, "0"},
      {9, 100, 10, 0, "9"},
      {10, 100, 10, 1, "10"},
      {100, 100, 10, 10, "100"},
      {1000, 1005, 100, 10, "99"},
      {150, 100, 10, 10, "150"},
      {1ull << 40, 1ull << 41, (1ull << 41) / 10, 5, "50"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    uint64_t step = StatusBar(c.done, c.total);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(step, c.step) << c.done << "/" << c.total;
    EXPECT_EQ(out, Bar(c.filled, c.percent)) << c.done << "/" << c.total;
  }
}

TEST(StatusBar, CloseDrawsFullBarAndEndsLine) {
  testing::internal::CaptureStderr();
  CloseStatusBar();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), Bar(10, "100") + "\n");
}

// A template with a status line of n workers; released by CloseSMPStatusBar and
// FreeArrayOfThreadArgsIfNeeded.
struct SmpLine {
  threadargs_t tmpl = {};
  threadargs_t rec[1] = {};
  std::string header;
  int n;
  explicit SmpLine(int workers) : n(workers) {
    testing::internal::CaptureStderr();
    // The template must have its status line before InitArrayOfThreadArgs takes it, since Update
    // draws through rec[0].
    InitSMPStatusBar(n, &tmpl);
    header = testing::internal::GetCapturedStderr();
    InitArrayOfThreadArgs(rec, &tmpl, 1);
  }
  ~SmpLine() {
    // A test may already have closed the line, which leaves the pointer null; closing again is
    // then skipped.
    if (tmpl.statusline != nullptr) {
      testing::internal::CaptureStderr();
      CloseSMPStatusBar(n, &tmpl);
      testing::internal::GetCapturedStderr();
    }
    FreeArrayOfThreadArgsIfNeeded(&tmpl, nullptr);
  }
  std::string Update(int worker, uint64_t done, uint64_t total, uint64_t *step) {
    testing::internal::CaptureStderr();
    *step = SMPStatusBar(worker, done, total, &rec[0]);
    return testing::internal::GetCapturedStderr();
  }
};

TEST(SMPStatusBar, InitWritesHeaderAndBlankLine) {
  SmpLine line(3);
  // Each worker owns four characters, so three workers give 12 blanks.
  EXPECT_EQ(line.header, "CPU    1   2   3\n%   " + std::string(12, ' '));
  EXPECT_EQ(std::string(line.tmpl.statusline), std::string(12, ' '));
}

TEST(SMPStatusBar, CellRoundsUpToTheNextTen) {
  struct Case {
    uint64_t done, total;
    const char *cell;
    uint64_t step;
  };
  const Case cases[] = {
      {43, 100, "  44", 10},  // not a multiple of ten: one more
      {40, 100, "  40", 10},
      {99, 100, " 100", 10},
      {100, 100, " 100", 10},
      {0, 100, "  00", 10},
      {1, 3, "  34", 1},
      {0, 0, " 100", 1},
      {150, 100, "  15", 10},  // above 100: the first four characters of "  150"
      {1000, 9, "  11", 1},    // "  11111"
  };
  for (const Case &c : cases) {
    SmpLine line(2);
    uint64_t step = 0;
    std::string out = line.Update(1, c.done, c.total, &step);
    // Worker 1 owns the second cell; the four blanks before it belong to worker 0, which has
    // reported nothing.
    std::string cells = std::string(4, ' ') + c.cell;
    EXPECT_EQ(out, "\r%   " + cells) << c.done << "/" << c.total;
    EXPECT_EQ(step, c.step) << c.done << "/" << c.total;
  }
}

TEST(SMPStatusBar, NegativePercentageIsReported) {
  SmpLine line(1);
  uint64_t step = 0;
  // 21474837 * 100 does not fit a 32-bit signed number: it reads as -2147483596,
  // not a multiple of ten, so -2147483595.
  std::string out = line.Update(0, 21474837, 1, &step);
  // The number follows two blanks and the cell keeps four characters, leaving "  -2".
  EXPECT_EQ(out, "ATTENTION : -2147483595<<\n\r%     -2");
}

TEST(SMPStatusBar, WorkerWithoutCellChangesNothing) {
  SmpLine line(2);
  uint64_t step = 0;
  // The prefix takes 5 characters and each cell 4, so the first 9 end just before worker 1's cell.
  const std::string blank = "\r%   " + std::string(8, ' ');
  EXPECT_EQ(line.Update(2, 5, 10, &step), blank);
  EXPECT_EQ(line.Update(-1, 5, 10, &step), blank);
  // Only the low 16 bits of the number count: 65537 is worker 1.
  EXPECT_EQ(line.Update(65537, 5, 10, &step), blank.substr(0, 9) + "  50");
}

TEST(SMPStatusBar, CloseFillsEveryCellAndReleasesTheLine) {
  SmpLine line(3);
  uint64_t step = 0;
  line.Update(0, 1, 10, &step);
  testing::internal::CaptureStderr();
  CloseSMPStatusBar(3, &line.tmpl);
  // Worker 0 stood at 10 percent and the others had not reported, yet every cell ends at 100.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\r%    100 100 100\n");
  EXPECT_EQ(line.tmpl.statusline, nullptr);
}

}  // namespace
