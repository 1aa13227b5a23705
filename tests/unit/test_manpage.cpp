// The manual page documents every option of the option table, with the table's value
// and default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings.h"

namespace {

TEST(ManPage, HasAnItemForEveryOptionOfTheTableWithItsValueAndDefault) {
  std::string cmd = std::string("bash '") + OVSIFT_MANPAGE_CHECK + "' '" + OVSIFT_MANPAGE + "'";
  for (size_t i = 0; i < kOptionCount; i++) {
    const option_t &opt = kOptions[i];
    cmd += std::string(" '") + opt.name + "|" + (opt.value != nullptr ? opt.value : "") + "|" +
           OptionDefaultText(opt) + "'";
  }
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
}

}  // namespace
