// The manual page documents every option of the option table, with the table's value
// and default.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "removals.h"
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

namespace {

// The manual's text with the roff escapes of a dash undone.
std::string ManText() {
  FILE *f = fopen(OVSIFT_MANPAGE, "r");
  std::string text;
  if (f == nullptr) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
  return text;
}

// Every rule of the removal record has an item of its own, and every stage is named,
// in the section on removed reads.
TEST(ManPage, DescribesEveryStageAndRule) {
  const std::string text = ManText();
  const size_t section = text.find(".SH REMOVED READS");
  ASSERT_NE(section, std::string::npos);
  const std::string removed = text.substr(section, text.find(".SH ", section + 4) - section);
  for (int k = 1; k < kRuleCount; k++) {
    const char *name = RuleInfo(static_cast<rule_t>(k)).name;
    EXPECT_NE(removed.find(std::string(".TP\n.B ") + name + "\n"), std::string::npos) << name;
  }
  for (int s = 0; s < kStageCount; s++) {
    const char *name = StageName(static_cast<stage_t>(s));
    EXPECT_NE(removed.find(name), std::string::npos) << name;
  }
}

}  // namespace
