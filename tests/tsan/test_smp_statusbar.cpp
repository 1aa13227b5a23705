// Concurrent SMPStatusBar calls: every redrawn line is whole, and each worker's cell
// only grows from one line to the next.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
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

int CellValue(const std::string &cell) { return std::stoi(cell); }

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
  const std::regex line("%   (( 100|  [0-9][0-9]|    ){4})");
  std::vector<int> last(kWorkers, -1);
  size_t lines = 0;
  std::stringstream ss(body);
  std::string piece;
  ASSERT_EQ(body[0], '\r');
  std::getline(ss, piece, '\r');  // empty text before the first carriage return
  while (std::getline(ss, piece, '\r')) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(piece, m, line)) << "line " << lines << ": >" << piece << "<";
    std::string cells = m[1];
    for (int w = 0; w < kWorkers; w++) {
      std::string cell = cells.substr(4 * w, 4);
      int v = cell == "    " ? -1 : CellValue(cell);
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
