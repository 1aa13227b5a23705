/*
 * Exercises the parameter store from outside: its dump and deletion, the checks for directories
 * and integers, and the expansion of a value into an array of file names. A test holds the store
 * as a pointer that starts null and hands its address to the library, which may replace it, until
 * ParamParserDelete sets it back to null. Calls expected to end the program run under EXPECT_EXIT
 * in a child process, so the parent's store and slots stay usable for the next check. Tests that
 * need real files make them in a TempDir and use its paths as parameter values.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "paramparser/paramparser.h"
#include "paramparser/paramparser_checks.h"
#include "test_files.h"

namespace {

// A store with the given parameters set (a null value registers an undefined one).
param_t *Store(const std::vector<std::pair<const char *, const char *>> &params) {
  param_t *store = nullptr;
  for (const auto &p : params) {
    ParamParserSet(&store, p.first, p.second);
    // Entries with a null value skip this call and keep whatever type ParamParserSet gave them.
    if (p.second != nullptr) ParamParserSetType(&store, p.first, 's');
  }
  return store;
}

std::string Dump(param_t *store) {
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  ParamParserDump(store, out);
  // The stream must be closed before text and len are read: open_memstream brings them up to date
  // only on a flush or close. The buffer then belongs to the caller, hence the free below.
  fclose(out);
  std::string s(text, len);
  free(text);
  return s;
}

TEST(ParamParserDump, ListsParametersInRegistrationOrder) {
  param_t *store = nullptr;
  // Covers a typed parameter left unset, one without a type, which the dump shows as "_", and one
  // set on the command line by a shortened name: "--minw" reaches minwing.
  char specstring[] = "src=s help minwing=i";
  char prog[] = "prog", a[] = "--minw", b[] = "1000";
  char *argv[] = {prog, a, b};
  ParamParserInit(&store, 3, argv, specstring);
  EXPECT_EQ(Dump(store),
            "=========== Parameters ============\n"
            "src=(null) type=s\n"
            "help=(null) type=_\n"
            "minwing=1000 type=i\n"
            "===================================\n");
  EXPECT_EQ(Dump(nullptr),
            "=========== Parameters ============\n"
            "===================================\n");
  ParamParserDelete(&store);
}

TEST(ParamParserDelete, EmptiesTheStore) {
  param_t *store = Store({{"a", "1"}, {"b", nullptr}, {"c", "3"}});
  ParamParserDelete(&store);
  EXPECT_EQ(store, nullptr);
  // "b" was registered without a value and "x" was never registered; after deletion both read as
  // undefined, just like the names that had values.
  for (const char *name : {"a", "b", "c", "x"}) EXPECT_EQ(ParamParserIsDefined(&store, name), 0);
  ParamParserDelete(&store);  // an empty store stays empty
  EXPECT_EQ(store, nullptr);
  // The store can be filled again afterwards.
  ParamParserSet(&store, "a", "2");
  EXPECT_STREQ(ParamParserGet(&store, "a"), "2");
  ParamParserDelete(&store);
}

TEST(ParamParserAssertDirExists, AcceptsDirectoriesOnly) {
  TempDir d;
  std::string file = d.Touch("plain");
  param_t *store = Store({{"dir", d.path.c_str()}, {"file", file.c_str()},
                          {"missing", "/nonexistent/ovsift"}, {"unset", nullptr}});
  // Success is simply returning. This call runs in the test process itself, so a wrong rejection
  // would end the whole test program.
  ParamParserAssertDirExists(&store, "dir");
  EXPECT_EXIT(ParamParserAssertDirExists(&store, "file"), testing::ExitedWithCode(1),
              "^Directory must exist : file = " + file + "\n$");
  EXPECT_EXIT(ParamParserAssertDirExists(&store, "missing"), testing::ExitedWithCode(1),
              "^Directory must exist : missing = /nonexistent/ovsift\n$");
  // An undefined parameter is reported as missing, with the usage text, and not as a bad
  // directory.
  EXPECT_EXIT(ParamParserAssertDirExists(&store, "unset"), testing::ExitedWithCode(1),
              "^Mandatory parameter undefined: unset\n.*Usage");
  ParamParserDelete(&store);
}

TEST(ParamParserAssertInteger, AcceptsCanonicalIntegers) {
  // The last two values are the ends of the 32-bit signed range, and both are accepted.
  for (const char *v : {"42", "-7", "0", "2147483647", "-2147483648"}) {
    param_t *store = Store({{"n", v}});
    ParamParserAssertInteger(&store, "n");
    ParamParserDelete(&store);
  }
}

TEST(ParamParserAssertInteger, RejectsEverythingElseWithUsage) {
  // One spelling per number: a plus sign, leading zeros, "-0" and surrounding blanks are refused
  // even where the number itself would fit. 2147483648 and -2147483649 lie one step outside the
  // range.
  for (const char *v : {"042", "+42", "42 ", " 42", "4.2e1", "3000.000000", "-0", "00", "",
                        "-", "abc", "12abc", "2147483648", "-2147483649", "99999999999999999999"}) {
    param_t *store = Store({{"n", v}});
    EXPECT_EXIT(ParamParserAssertInteger(&store, "n"), testing::ExitedWithCode(1),
                "^Integer expected for parameter : n = [^\n]*\n.*Usage")
        << "value >" << v << "<";
    ParamParserDelete(&store);
  }
  // A null value takes the "undefined" message, whereas the empty string in the loop above counts
  // as defined and gets the "Integer expected" one.
  param_t *store = Store({{"n", nullptr}});
  EXPECT_EXIT(ParamParserAssertInteger(&store, "n"), testing::ExitedWithCode(1),
              "^Mandatory parameter undefined: n\n.*Usage");
  ParamParserDelete(&store);
}

TEST(ParamParserAssertInteger, MessageShowsTheValueVerbatim) {
  param_t *store = Store({{"n", "+42"}});
  EXPECT_EXIT(ParamParserAssertInteger(&store, "n"), testing::ExitedWithCode(1),
              "^Integer expected for parameter : n = \\+42\n");
  ParamParserDelete(&store);
}

using Names = std::vector<std::string>;

Names LofNames(char **lof) {
  Names out;
  // Reading stops at the first null slot, so names behind a gap are not seen; the bound covers an
  // array without a null.
  for (int i = 0; i < PARAMPARSER_LOF_SLOTS && lof[i] != nullptr; i++) out.emplace_back(lof[i]);
  return out;
}

TEST(ParamParserGetListOfFiles, EmptyValueLeavesTheOtherSlots) {
  char *lof[PARAMPARSER_LOF_SLOTS];
  ParamParserInitLof(lof);
  // This array lives on the stack, so the library must not release the slots that point to it.
  // That is also why the test ends without ParamParserDeleteListOfFiles.
  char keep[] = "kept";
  lof[1] = keep;
  lof[PARAMPARSER_LOF_SLOTS - 1] = keep;
  param_t *store = Store({{"in", ""}, {"unset", nullptr}});
  // Empty, undefined and unregistered all give 0 and return, unlike a pattern without a match,
  // which ends the program.
  for (const char *name : {"in", "unset", "unknown"}) {
    EXPECT_EQ(ParamParserGetListOfFiles(&store, name, lof), 0) << name;
    EXPECT_EQ(lof[0], nullptr);
    EXPECT_EQ(lof[1], keep);
    EXPECT_EQ(lof[PARAMPARSER_LOF_SLOTS - 1], keep);
  }
  ParamParserDelete(&store);
}

TEST(ParamParserGetListOfFiles, ListsMatchesAndRefills) {
  TempDir d;
  for (const char *n : {"r2.fa", "r1.fa", "r 3.fa", ".r4.fa", "notes.txt"}) d.Touch(n);
  std::string pattern = d.path + "/*.fa";
  param_t *store = Store({{"in", pattern.c_str()}, {"dir", d.path.c_str()}});
  char *lof[PARAMPARSER_LOF_SLOTS];
  ParamParserInitLof(lof);

  EXPECT_EQ(ParamParserGetListOfFiles(&store, "in", lof), 3);
  // The order is by byte, not by creation: the space in "r 3.fa" sorts before the "1" of "r1.fa".
  // The pattern passes over ".r4.fa" because a leading dot is not matched by "*".
  EXPECT_EQ(LofNames(lof), (Names{d.path + "/r 3.fa", d.path + "/r1.fa", d.path + "/r2.fa"}));
  EXPECT_EQ(lof[3], nullptr);

  // Refilling releases the earlier names (checked by the sanitizer builds) and
  // lists a directory's visible entries as ls does.
  EXPECT_EQ(ParamParserGetListOfFiles(&store, "dir", lof), 4);
  // Entries of a directory come back as bare names, while matches of a pattern keep their folder.
  EXPECT_EQ(LofNames(lof), (Names{"notes.txt", "r 3.fa", "r1.fa", "r2.fa"}));
  EXPECT_EQ(lof[4], nullptr);

  ParamParserDeleteListOfFiles(&store, lof);
  for (char *slot : lof) EXPECT_EQ(slot, nullptr);
  ParamParserDelete(&store);
}

TEST(ParamParserGetListOfFiles, ValueIsOnlyAPattern) {
  TempDir d;
  std::string tricky = d.Touch("a b;c $(x) 'q'.fa");
  // If a shell ran these values, "inject" would create pwned and "subst" would create pwned2.
  param_t *store = Store({{"one", tricky.c_str()},
                          {"inject", (d.path + "/none; touch " + d.path + "/pwned").c_str()},
                          {"subst", (d.path + "/$(touch " + d.path + "/pwned2)").c_str()}});
  char *lof[PARAMPARSER_LOF_SLOTS];
  ParamParserInitLof(lof);
  EXPECT_EQ(ParamParserGetListOfFiles(&store, "one", lof), 1);
  EXPECT_EQ(LofNames(lof), Names{tricky});
  EXPECT_EXIT(ParamParserGetListOfFiles(&store, "inject", lof), testing::ExitedWithCode(1),
              "^Fatal error: no file found\n$");
  EXPECT_EXIT(ParamParserGetListOfFiles(&store, "subst", lof), testing::ExitedWithCode(1),
              "^Fatal error: no file found\n$");
  // The child processes share the file system with this one, so a file created there would show up
  // here.
  EXPECT_FALSE(d.Exists("pwned"));
  EXPECT_FALSE(d.Exists("pwned2"));
  ParamParserDeleteListOfFiles(&store, lof);
  ParamParserDelete(&store);
}

TEST(ParamParserGetListOfFiles, HoldsAtMost999Names) {
  TempDir d;
  char name[32];
  // With 1000 slots this makes f0000 to f0998. The zero padding makes name order equal number
  // order, so the last name must land in slot 998 and slot 999 stays null as the end mark.
  for (int i = 0; i < PARAMPARSER_LOF_SLOTS - 1; i++) {
    snprintf(name, sizeof(name), "f%04d", i);
    d.Touch(name);
  }
  param_t *store = Store({{"in", (d.path + "/f*").c_str()}});
  char *lof[PARAMPARSER_LOF_SLOTS];
  ParamParserInitLof(lof);
  EXPECT_EQ(ParamParserGetListOfFiles(&store, "in", lof), PARAMPARSER_LOF_SLOTS - 1);
  EXPECT_EQ(std::string(lof[998]), d.path + "/f0998");
  EXPECT_EQ(lof[999], nullptr);
  ParamParserDeleteListOfFiles(&store, lof);

  // One more match makes 1000 names, which would leave no slot for the closing null, so the call
  // exits instead of cutting the list short.
  d.Touch("f0999");
  EXPECT_EXIT(ParamParserGetListOfFiles(&store, "in", lof), testing::ExitedWithCode(1),
              "^Fatal error: too many files \\(1000\\) for parameter in = .*at most 999");
  ParamParserDelete(&store);
}

}  // namespace
