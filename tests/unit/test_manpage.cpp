// The manual page documents every option of the option table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings.h"

namespace {

TEST(ManPage, HasAnItemForEveryOptionOfTheTable) {
  std::string cmd = std::string("bash '") + OVSIFT_MANPAGE_CHECK + "' '" + OVSIFT_MANPAGE + "'";
  for (size_t i = 0; i < kOptionCount; i++) cmd += std::string(" '") + kOptions[i].name + "'";
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
}

}  // namespace
