// Concurrent SMPStatusBar calls: every redrawn line is whole, and each worker's cell
// only grows from one line to the next.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "general/statusbar.h"
#include "general/threads.h"

namespace {

const int kWorkers = 4;

void *ProgressWorker(void *arg) {
  threadargs_t *a = static_cast<threadargs_t *>(arg);
  uint64_t total = a->imax - a->imin + 1;
  for (uint64_t i = a->imin; i <= a->imax; i++) SMPStatusBar(a->tid, i - a->imin + 1, total, a);
  return nullptr;
}

// The value of a cell: " 100", two blanks and two digits, or -1 for a blank cell
// not drawn yet; -2 for anything else.
int CellValue(const std::string &cell) {
  if (cell == "    ") return -1;
  if (cell == " 100") return 100;
  if (cell[0] == ' ' && cell[1] == ' ' && isdigit(static_cast<unsigned char>(cell[2])) &&
      isdigit(static_cast<unsigned char>(cell[3])))
    return (cell[2] - '0') * 10 + (cell[3] - '0');
  return -2;
}

TEST(SMPStatusBar, ConcurrentLinesNeverInterleave) {
  threadargs_t tmpl = {};
  testing::internal::CaptureStderr();
  InitSMPStatusBar(kWorkers, &tmpl);
  EXPECT_EQ(Multithreading(ProgressWorker, &tmpl, 4000, kWorkers), 1);
  CloseSMPStatusBar(kWorkers, &tmpl);
  std::string out = testing::internal::GetCapturedStderr();

  const std::string header = "CPU    1   2   3   4\n%   " + std::string(4 * kWorkers, ' ');
  ASSERT_EQ(out.compare(0, header.size(), header), 0) << out.substr(0, 80);
  ASSERT_EQ(out.back(), '\n');
  std::string body = out.substr(header.size(), out.size() - header.size() - 1);

  // Every redraw: "\r%   " and one cell per worker, nothing else.
  std::vector<int> last(kWorkers, -1);
  size_t lines = 0;
  std::stringstream ss(body);
  std::string piece;
  ASSERT_EQ(body[0], '\r');
  std::getline(ss, piece, '\r');  // empty text before the first carriage return
  while (std::getline(ss, piece, '\r')) {
    ASSERT_EQ(piece.size(), 4u + 4 * kWorkers) << "line " << lines << ": >" << piece << "<";
    ASSERT_EQ(piece.compare(0, 4, "%   "), 0) << "line " << lines << ": >" << piece << "<";
    for (int w = 0; w < kWorkers; w++) {
      int v = CellValue(piece.substr(4 + 4 * w, 4));
      ASSERT_NE(v, -2) << "line " << lines << ": >" << piece << "<";
      EXPECT_GE(v, last[w]) << "worker " << w << " went back at line " << lines;
      last[w] = v;
    }
    lines++;
  }
  EXPECT_EQ(lines, 4000u + 1);  // one redraw per index, and the closing line
  EXPECT_EQ(last, std::vector<int>(kWorkers, 100));
  EXPECT_EQ(tmpl.statusline, nullptr);
}

}  // namespace
