// The README's option table agrees with the option table of the program: every option
// it names exists, with the value and the default that --help shows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "settings.h"

namespace {

// The cells of a Markdown table row "| a | b | c |", trimmed.
std::vector<std::string> Cells(const std::string &row) {
  std::vector<std::string> cells;
  size_t at = row.find('|');
  while (at != std::string::npos) {
    const size_t next = row.find('|', at + 1);
    if (next == std::string::npos) break;
    std::string cell = row.substr(at + 1, next - at - 1);
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
    at = next;
  }
  return cells;
}

TEST(Readme, OptionRowsAgreeWithTheOptionTable) {
  std::ifstream in(OVSIFT_README);
  ASSERT_TRUE(in) << OVSIFT_README;
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.compare(0, 4, "| `-") != 0) continue;
    const std::vector<std::string> cells = Cells(line);
    ASSERT_GE(cells.size(), 2u) << line;
    rows++;
    // "`--name VALUE`" items, separated by commas.
    size_t at = 0;
    while ((at = cells[0].find('`', at)) != std::string::npos) {
      const size_t end = cells[0].find('`', at + 1);
      ASSERT_NE(end, std::string::npos) << line;
      std::string item = cells[0].substr(at + 1, end - at - 1);
      at = end + 1;
      SCOPED_TRACE(item);
      ASSERT_EQ(item.compare(0, 2, "--"), 0);
      const size_t blank = item.find(' ');
      const std::string name = item.substr(2, blank == std::string::npos ? std::string::npos : blank - 2);
      const option_t *opt = FindOption(name.c_str());
      ASSERT_NE(opt, nullptr) << "the README names an option the program does not have";
      if (blank != std::string::npos) {
        ASSERT_NE(opt->value, nullptr) << "a value shown for a flag";
        EXPECT_EQ(item.substr(blank + 1), opt->value);
      }
      if (!cells[1].empty()) {
        EXPECT_EQ(cells[1], OptionDefaultText(*opt));
      }
    }
  }
  EXPECT_GT(rows, 0) << "no option row (\"| `--NAME ...` | default | meaning |\") in the README";
}

}  // namespace
