#include <gtest/gtest.h>

#include "paramparser/paramparser.h"

TEST(ParamParser, Smoke) {
  param_t *store = nullptr;
  char spec[] = "help src=s";
  char prog[] = "prog", a[] = "-s", b[] = "x";
  char *argv[] = {prog, a, b};
  ParamParserInit(&store, 3, argv, spec);
  EXPECT_STREQ(ParamParserGet(&store, "src"), "x");
}
