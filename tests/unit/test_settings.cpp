// The option table, the value checks, the parse warnings and the typed settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "settings.h"
#include "test_files.h"

namespace {

// The options as the program has always registered them in the store.
const char kRegisteredOptions[] =
    "help src=s ovlin=s ovlout=s ncpus=i minwing=i minseedendcov=i minovl=i minpci=s "
    "minseqlen=i deltapci=s penalty_fact=s specificregions=s spemode=i dump-wings dump-postspe "
    "only-rbh dump-nocont genomesize=s slicex=s";

// Counts the places where a word starts, so repeated spaces do no harm. Each word of the
// registration text is one option, which makes the result the number of original rows at the head
// of the table.
size_t WordCount(const std::string &text) {
  size_t n = 0;
  bool in = false;
  for (char c : text) {
    if (c != ' ' && !in) n++;
    in = c != ' ';
  }
  return n;
}

// The names among the first `count` options of the table that begin with `key`.
std::vector<std::string> Matches(const std::string &key, size_t count) {
  // Applies the rule for abbreviations: a key stands for an option when exactly one name begins
  // with it. With the key min, five names match (minwing, minseedendcov, minovl, minpci,
  // minseqlen), so it is ambiguous, while minw leaves minwing alone.
  std::vector<std::string> out;
  for (size_t i = 0; i < count; i++)
    if (std::strncmp(kOptions[i].name, key.c_str(), key.size()) == 0) out.push_back(kOptions[i].name);
  return out;
}

TEST(OptionTable, OriginalOptionsRegisterInTheirOrder) {
  const size_t original = WordCount(kRegisteredOptions);
  EXPECT_EQ(OptionRegistration(original), kRegisteredOptions);
  // Added options follow the original ones.
  const std::string all = OptionRegistration(kOptionCount);
  ASSERT_GE(kOptionCount, original);
  EXPECT_EQ(all.compare(0, std::strlen(kRegisteredOptions), kRegisteredOptions), 0);
  // The comparison above covers only the length of the original text. The space shows that its
  // last word, slicex=s, ends there and is not the start of something longer.
  if (kOptionCount > original) {
    EXPECT_EQ(all[std::strlen(kRegisteredOptions)], ' ');
  }
  EXPECT_NE(FindOption("version"), nullptr);
}

// Tries every prefix of every original name, first against the original rows and then against the
// whole table. A new option whose name begins with a prefix that used to be unique would make an
// accepted command line ambiguous, and this test would fail.
TEST(OptionTable, AddedOptionsLeaveEveryAbbreviationOfTheOriginalOnesAsItWas) {
  const size_t original = WordCount(kRegisteredOptions);
  for (size_t i = 0; i < original; i++) {
    const std::string name = kOptions[i].name;
    for (size_t len = 1; len <= name.size(); len++) {
      const std::string key = name.substr(0, len);
      std::vector<std::string> before = Matches(key, original);
      // A key that was already ambiguous has no meaning to keep. For example, o begins ovlin,
      // ovlout and only-rbh.
      if (before.size() != 1) continue;
      EXPECT_EQ(Matches(key, kOptionCount), before) << "key " << key;
    }
  }
  // Every added option is reachable by its full name.
  for (size_t i = original; i < kOptionCount; i++)
    EXPECT_EQ(Matches(kOptions[i].name, kOptionCount).size(), 1u) << kOptions[i].name;
}

TEST(OptionTable, RowsAreConsistentAndDefaultTextsPassTheirOwnChecks) {
  for (size_t i = 0; i < kOptionCount; i++) {
    const option_t &opt = kOptions[i];
    SCOPED_TRACE(opt.name);
    // The letter in the registration text and the kind say the same thing twice, so they must
    // agree: an underscore marks a flag, which takes no value.
    EXPECT_EQ(opt.letter == '_', opt.kind == kOptFlag);
    // The address is compared, not the name. If two rows shared a name, the search would return
    // the same row for both and one of them would fail here.
    EXPECT_EQ(FindOption(opt.name), &opt);  // names are unique
    if (opt.kind == kOptInteger || opt.kind == kOptPercent || opt.kind == kOptFloat ||
        opt.kind == kOptText) {
      EXPECT_NE(opt.field, kNoField);
    }
    char text[64];
    // Defaults are held as numbers and handled as text, so each is written out and put through the
    // check that a given value meets. A default outside the limits of its own row is caught here.
    if (opt.defkind == kDefInteger) itoa(static_cast<int64_t>(opt.def), text);
    if (opt.defkind == kDefFloat) ftoa(opt.def, text);
    if (opt.defkind == kDefNone) continue;
    if (opt.kind == kOptInteger) {
      int v = -1;
      EXPECT_TRUE(ParseIntegerValue(text, opt.lo, opt.hi, &v)) << text;
      EXPECT_EQ(v, static_cast<int>(opt.def));
    } else if (opt.kind == kOptPercent) {
      float v = -1;
      EXPECT_TRUE(ParsePercentValue(text, opt.lo, opt.hi, &v)) << text;
      EXPECT_EQ(v, static_cast<float>(opt.def));
    }
  }
  // The one integer option whose default text is written as a float.
  EXPECT_EQ(FindOption("minseqlen")->defkind, kDefFloat);
}

TEST(ValueChecks, IntegersTakeSignDigitsAndAPointWithZerosWithin32Bits) {
  const double lo = -2147483648.0, hi = 2147483647.0;
  // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int before
  // the minus sign is applied.
  struct {
    const char *text;
    int value;
  } good[] = {{"0", 0},       {"42", 42},         {"-7", -7},
              {"+5", 5},      {"007", 7},         {"3000.000000", 3000},
              {"3000.", 3000}, {"-0", 0},         {"2147483647", 2147483647},
              {"-2147483648", -2147483647 - 1}};
  for (const auto &c : good) {
    int v = 99;
    EXPECT_TRUE(ParseIntegerValue(c.text, lo, hi, &v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Several of these would get through the C library's number readers, which skip leading spaces
  // and may stop at the first character they cannot use. The check takes the whole text or
  // nothing: 1.5 is refused and not cut to 1, and .0 is refused for want of a digit before the
  // point.
  const char *bad[] = {"",     "1e3",  "abc", "12abc", " 1",         "1 ",   "1.5",
                       "1.05", "0x10", "+",   "-",     ".0",         "1,5",  "2147483648",
                       "-2147483649", "99999999999999999999999", "--1", "1.0.0", "1.0e0"};
  for (const char *text : bad) {
    int v = 99;
    EXPECT_FALSE(ParseIntegerValue(text, lo, hi, &v)) << text;
    EXPECT_EQ(v, 99) << text;  // untouched on refusal
  }
  int v = 0;
  // The limits come from the caller and are included in the range. 0.000 is read as 0 first and
  // then refused, because the lower limit there is 1.
  EXPECT_FALSE(ParseIntegerValue("-1", 0, hi, &v));
  EXPECT_TRUE(ParseIntegerValue("0", 0, hi, &v));
  EXPECT_FALSE(ParseIntegerValue("0", 1, hi, &v));
  EXPECT_FALSE(ParseIntegerValue("0.000", 1, hi, &v));
  EXPECT_TRUE(ParseIntegerValue("1", 1, hi, &v));
}

TEST(ValueChecks, PercentagesAreFiniteDecimalNumbersFromZeroToHundred) {
  const char *good[] = {"97", "97.5", ".5", "5.", "0", "100", "100.000", "+3", "-0", "0.97", "097"};
  for (const char *text : good) {
    float v = -1;
    EXPECT_TRUE(ParsePercentValue(text, 0, 100, &v)) << text;
    EXPECT_EQ(v, static_cast<float>(strtod(text, nullptr))) << text;  // as the library reads it
  }
  // strtod itself would accept 1e2, 0x10, nan and inf, so the form has to be checked apart from
  // the conversion. The limits apply to the value: -0 equals 0 and passes, while -0.01 does not.
  const char *bad[] = {"",    ".",   "95,5", "1e2", "9.7e1", "nan", "inf", "-inf", "-1",
                       "-0.01", "100.01", "0x10", " 97", "97 ", "abc", "+", "97%", "1..2"};
  for (const char *text : bad) {
    float v = -1;
    EXPECT_FALSE(ParsePercentValue(text, 0, 100, &v)) << text;
    EXPECT_EQ(v, -1) << text;
  }
}

TEST(Suggestions, UnderscoreForDashPrefixOrAtMostTwoEdits) {
  // The rules show in the pairs. dump_w becomes dump-w, which begins one name only, while dump_
  // becomes dump- and begins three, so nothing is suggested. minwng is one edit from minwing. The
  // words for threads lead to ncpus, but they are not matched by edits: threadz gives nothing
  // although it is one letter away from threads.
  struct {
    const char *key;
    const char *name;  // null: no suggestion
  } cases[] = {
      {"only_rbh", "only-rbh"},     {"dump_wings", "dump-wings"}, {"dump_w", "dump-wings"},
      {"penalty-fact", "penalty_fact"}, {"minwng", "minwing"},    {"minovll", "minovl"},
      {"dumpwings", "dump-wings"},  {"minpic", "minpci"},         {"srcc", "src"},
      {"verison", "version"},       {"nosuch", nullptr},           {"dump_", nullptr},
      {"threads", "ncpus"},         {"t", "ncpus"},                {"@", "ncpus"},
      {"thread", "ncpus"},          {"threadz", nullptr},
      {"minimumwing", nullptr},     {"z", nullptr},               {"qiet", "quiet"},
  };
  for (const auto &c : cases) {
    const char *got = SuggestOption(c.key);
    if (c.name == nullptr) {
      EXPECT_EQ(got, nullptr) << c.key << " -> " << got;
    } else {
      ASSERT_NE(got, nullptr) << c.key;
      EXPECT_STREQ(got, c.name) << c.key;
    }
  }
}

// Runs ReadSettings on `words` (program name first); keeps the words alive and the
// standard error text in `err`.
struct Captured {
  // argv points into the characters of these strings, so words must not grow or change once argv
  // is filled.
  std::vector<std::string> words;
  std::vector<char *> argv;
  settings_t set{};
  std::string err, out;
  bool goes_on = false;
  explicit Captured(std::vector<std::string> w) : words(std::move(w)) {
    for (std::string &x : words) argv.push_back(&x[0]);
    // Both streams are caught before the call and given back after it. An ending inside
    // ReadSettings would end the test program with it, so such cases go through ReadOnly in a
    // death test.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    goes_on = ReadSettings(static_cast<int>(argv.size()), argv.data(), &set);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  // The standard error lines after the echo (command line, revision, empty line).
  std::vector<std::string> Lines() const {
    // Splits the text at line ends; a last piece without one still counts as a line. With fewer
    // than three lines there was no full echo, and the result is empty. Callers that need to tell
    // this from a run without warnings look at err.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
      size_t end = err.find('\n', start);
      if (end == std::string::npos) end = err.size();
      lines.push_back(err.substr(start, end - start));
      start = end + 1;
    }
    return lines.size() >= 3 ? std::vector<std::string>(lines.begin() + 3, lines.end())
                             : std::vector<std::string>();
  }
};

// ReadSettings on `words` without capturing anything (for death tests: the child's
// standard error must reach the test).
void ReadOnly(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (std::string &x : words) argv.push_back(&x[0]);
  static settings_t set;
  // The object is static and outlives the call, so it is cleared to keep values of an earlier call
  // out of this one.
  set = settings_t{};
  ReadSettings(static_cast<int>(argv.size()), argv.data(), &set);
}

// Bad values, each with its message; run with the given words plus --src of a
// missing file, so that a value check that came after the mandatory ones would show.
void ExpectRefused(std::vector<std::string> words, const std::string &message) {
  words.insert(words.begin(), "prog");
  words.push_back("--src");
  words.push_back("/nonexistent/reads.fasta");
  // The line ends around the message make it match whole lines, so a longer message that merely
  // contains it does not pass. The message is a regular expression: points and brackets in it need
  // a backslash.
  EXPECT_EXIT(ReadOnly(words), testing::ExitedWithCode(1), "\n" + message + "\n") << message;
}

class SettingsTest : public ::testing::Test {
 protected:
  // Must stay the first member. Members are set up in the order they are declared, and the two
  // files below are written into this folder; it is also destroyed last.
  TempDir dir;
  std::string fasta = dir.Write("r.fasta", ">1\nACGT\n");
  std::string ovl = dir.Write("r.ovl", "");
  std::vector<std::string> Mandatory() const {
    // The two inputs exist, so a run with these words passes the mandatory checks. The output is
    // only a name in the folder, and no file is made for it here.
    return {"prog", "--src", fasta, "--ovlin", ovl, "--ovlout", dir.Name("out")};
  }
};

TEST_F(SettingsTest, DefaultsAreFilledInAndConverted) {
  Captured r(Mandatory());
  ASSERT_TRUE(r.goes_on);
  const settings_t &s = r.set;
  EXPECT_EQ(s.src, fasta);
  EXPECT_EQ(s.ovlin, ovl);
  EXPECT_EQ(s.ovlout, dir.Name("out"));
  EXPECT_EQ(s.specificregions, nullptr);
  EXPECT_EQ(s.genomesize, nullptr);
  EXPECT_EQ(s.ncpus, 8);
  EXPECT_EQ(s.minwing, 1000);
  EXPECT_EQ(s.minovl, 1000);
  EXPECT_EQ(s.minseqlen, 3000);
  EXPECT_EQ(s.spemode, 1);
  EXPECT_EQ(s.minpci, 97.0f);
  EXPECT_EQ(s.deltapci, 3.0f);
  EXPECT_EQ(s.slicex, 1.0f);
  EXPECT_FALSE(s.dump_wings || s.dump_postspe || s.only_rbh || s.dump_nocont || s.version ||
               s.oversubscribe);
  // The store keeps the default texts as the program always wrote them.
  param_t *store = s.store;
  // The typed field and the stored text are two views of one default: minseqlen is 3000 in the
  // settings and 3000.000000 in the store. penalty_fact has no default, so it is not defined at
  // all.
  EXPECT_STREQ(ParamParserGet(&store, "ncpus"), "8");
  EXPECT_STREQ(ParamParserGet(&store, "minseedendcov"), "3");
  EXPECT_STREQ(ParamParserGet(&store, "minseqlen"), "3000.000000");
  EXPECT_STREQ(ParamParserGet(&store, "minpci"), "97.000000");
  EXPECT_EQ(ParamParserIsDefined(&store, "penalty_fact"), 0);
  EXPECT_TRUE(r.Lines().empty()) << r.err;  // no warning
  EXPECT_EQ(r.out, "");
}

TEST_F(SettingsTest, GivenValuesReachTheirFields) {
  std::vector<std::string> w = Mandatory();
  // Most names are cut to a prefix that is still unique, such as minw or overs. -3 starts with a
  // dash but is taken as the value of spemode. The x and y given to minseed and penalty_fact are
  // not numbers, yet they bring neither an error nor a warning.
  for (const char *x : {"--ncpus", "4.00", "--minw", "0", "--minovl", "+50", "--minseql", "100.000",
                        "--spemode", "-3", "--minpci", "95.5", "--deltapci", "0", "--slicex", "abc",
                        "--dump-w", "--only", "--dump-n", "--dump-p", "--specificregions", "r.bed",
                        "--genomesize", "12M", "--minseed", "x", "--penalty_fact", "y", "--overs"})
    w.push_back(x);
  Captured r(w);
  ASSERT_TRUE(r.goes_on);
  const settings_t &s = r.set;
  EXPECT_EQ(s.ncpus, 4);
  EXPECT_EQ(s.minwing, 0);
  EXPECT_EQ(s.minovl, 50);
  EXPECT_EQ(s.minseqlen, 100);
  EXPECT_EQ(s.spemode, -3);
  EXPECT_EQ(s.minpci, 95.5f);
  EXPECT_EQ(s.deltapci, 0.0f);
  EXPECT_EQ(s.slicex, 0.0f);  // read as the library reads it; checked where it is used
  EXPECT_TRUE(s.dump_wings && s.only_rbh && s.dump_nocont && s.dump_postspe && s.oversubscribe);
  EXPECT_FALSE(s.version);
  EXPECT_STREQ(s.specificregions, "r.bed");
  EXPECT_STREQ(s.genomesize, "12M");
  EXPECT_TRUE(r.Lines().empty()) << r.err;
}

TEST_F(SettingsTest, SkippedWordsAndRepeatedValuesAreReported) {
  std::vector<std::string> w = Mandatory();
  // Three values for one option give two warnings, each naming the value replaced: 5 by 6, then 6
  // by 7. The abbreviation and the form with an equals sign are reported under the full name. The
  // ncpus at the end shows that reading goes on after an unknown word.
  for (const char *x : {"--minw", "5", "--minwing=6", "--minwing", "7", "--dump-w", "--dump-wings",
                        "--from-a-later-version", "-zzz", "--ncpus", "2"})
    w.push_back(x);
  Captured r(w);
  ASSERT_TRUE(r.goes_on);
  std::vector<std::string> expected = {
      "Warning: option --minwing given more than once; >6< replaces >5<",
      "Warning: option --minwing given more than once; >7< replaces >6<",
      "Warning: unknown option >--from-a-later-version< ignored",
      "Warning: unknown option >-zzz< ignored",
  };
  EXPECT_EQ(r.Lines(), expected);
  EXPECT_EQ(r.set.minwing, 7);
  EXPECT_TRUE(r.set.dump_wings);  // a repeated flag is not reported
  EXPECT_EQ(r.set.ncpus, 2);
}

TEST_F(SettingsTest, AWordThatResemblesAnOptionEndsTheRunWhereItStands) {
  // Each message is matched against the child's standard error. Where it ends in a dollar sign,
  // nothing may follow: in the second case the third --minovl would add a warning and oops an
  // error, so their absence shows that reading stopped at --minpcl.
  struct {
    std::vector<std::string> words;  // after the mandatory options
    std::string message;             // standard error after the echo (a regular expression)
  } cases[] = {
      {{"--only_rbh"},
       "\nError: unknown option >--only_rbh<; did you mean --only-rbh\\?\n"
       "Reason: >--only_rbh< names no option but is close to --only-rbh; it is refused rather "
       "than skipped, so that the run does not go on without the setting meant\n$"},
      // The warnings before it are printed; nothing after it is read.
      {{"--minovl", "5", "--minovl", "6", "--nosuch", "--minpcl", "95", "--minovl", "7", "oops"},
       "\nWarning: option --minovl given more than once; >6< replaces >5<\n"
       "Warning: unknown option >--nosuch< ignored\n"
       "Error: unknown option >--minpcl<; did you mean --minpci\\?\nReason: [^\n]*\n$"},
      {{"-minovll=40"}, "\nError: unknown option >-minovll<; did you mean --minovl\\?\n"},
      {{"--dumpnocnt"}, "\nError: unknown option >--dumpnocnt<; did you mean --dump-nocont\\?\n"},
      // The thread options of other tools.
      {{"--threads", "4"},
       "\nError: unknown option >--threads<; did you mean --ncpus\\?\n"
       "Reason: >--threads< sets the threads of other tools; ovsift's option is --ncpus N\n$"},
      {{"-t", "4"}, "\nError: unknown option >-t<; did you mean --ncpus\\?\nReason: >-t< sets the"},
      {{"-@", "4"}, "\nError: unknown option >-@<; did you mean --ncpus\\?\nReason: >-@< sets the"},
      // Before --help and --version, which are only acted on for a line that parses.
      {{"--help", "--verison"}, "\nError: unknown option >--verison<; did you mean --version\\?\n"},
      {{"--version", "--only_rbh"}, "\nError: unknown option >--only_rbh<; did you mean"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> w = Mandatory();
    w.insert(w.end(), c.words.begin(), c.words.end());
    EXPECT_EXIT(ReadOnly(w), testing::ExitedWithCode(1), c.message) << c.words[0];
  }
}

TEST_F(SettingsTest, ParseFaultsGiveTheirReason) {
  // Both faults end the run during parsing, after the warnings for the words before them. In the
  // first, 500 is already the value of --minovl, so 600 belongs to no option. In the second, min
  // is short enough to begin five names.
  struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"--minovl", "500", "600"},
       "\nError parsing parameter >600<\\. ParamParser manages parameters a la getopt only\n"
       "Reason: >600< follows --minovl 500, and each option takes one value\n$"},
      {{"--nosuch", "--min", "500"},
       "\nWarning: unknown option >--nosuch< ignored\nError: ambiguous parameter min\n"
       "Reason: >--min< begins the names of --minwing, --minseedendcov, --minovl, --minpci and "
       "--minseqlen; write enough of the name to tell them apart\n$"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> w = Mandatory();
    w.insert(w.end(), c.words.begin(), c.words.end());
    EXPECT_EXIT(ReadOnly(w), testing::ExitedWithCode(1), c.message) << c.words[0];
  }
}

TEST_F(SettingsTest, MinpciAtOrBelowOneIsAcceptedWithAWarning) {
  // The warning repeats the text as given, so 1.000 is not shown as 1. The value is still accepted
  // unchanged, since 0.97 is a valid percentage within 0 to 100.
  for (const char *value : {"0.97", "1", "0", "1.000"}) {
    std::vector<std::string> w = Mandatory();
    w.push_back("--minpci");
    w.push_back(value);
    Captured r(w);
    ASSERT_TRUE(r.goes_on);
    EXPECT_EQ(r.set.minpci, static_cast<float>(strtod(value, nullptr)));
    std::vector<std::string> expected = {std::string("Warning: --minpci ") + value +
                                         " is at most 1, but identities are percentages (97, not 0.97)"};
    EXPECT_EQ(r.Lines(), expected);
  }
  // The float next above 1 is about 1.00000012, and 1.0000001 rounds to it and not to 1. It
  // therefore stays above the limit even after conversion, and no warning is due.
  for (const char *value : {"1.5", "1.0000001"}) {
    std::vector<std::string> w = Mandatory();
    w.push_back("--minpci");
    w.push_back(value);
    Captured r(w);
    EXPECT_TRUE(r.Lines().empty()) << value << ": " << r.err;
  }
  // deltapci is a difference: a small one is ordinary.
  std::vector<std::string> w = Mandatory();
  w.push_back("--deltapci");
  w.push_back("0.5");
  Captured r(w);
  EXPECT_TRUE(r.Lines().empty()) << r.err;
}

TEST(SettingsDeathTest, InvalidValuesEndWithStatusOneBeforeTheMandatoryChecks) {
  // The limits in the message come from the row of the option: most integers here start at 0,
  // ncpus starts at 1 and spemode covers all 32 bits.
  const std::string integer = "expected an integer from 0 to 2147483647";
  const std::string percent = "expected a decimal number from 0 to 100 \\(a percentage\\)";
  ExpectRefused({"--minovl", "1e3"}, "Error: invalid value >1e3< for option --minovl: " + integer);
  ExpectRefused({"--minwing", "abc"}, "Error: invalid value >abc< for option --minwing: " + integer);
  ExpectRefused({"--minwing", "-1"}, "Error: invalid value >-1< for option --minwing: " + integer);
  ExpectRefused({"--minseqlen", "3000.5"},
                "Error: invalid value >3000\\.5< for option --minseqlen: " + integer);
  ExpectRefused({"--minovl", "2147483648"},
                "Error: invalid value >2147483648< for option --minovl: " + integer);
  ExpectRefused({"--minovl", ""}, "Error: invalid value >< for option --minovl: " + integer);
  ExpectRefused({"--ncpus", "0"},
                "Error: invalid value >0< for option --ncpus: expected an integer from 1 to 2147483647");
  ExpectRefused({"--spemode", "two"},
                "Error: invalid value >two< for option --spemode: expected an integer from "
                "-2147483648 to 2147483647");
  ExpectRefused({"--minpci", "95,5"}, "Error: invalid value >95,5< for option --minpci: " + percent);
  ExpectRefused({"--minpci", "nan"}, "Error: invalid value >nan< for option --minpci: " + percent);
  ExpectRefused({"--minpci", "101"}, "Error: invalid value >101< for option --minpci: " + percent);
  ExpectRefused({"--deltapci", "-1"}, "Error: invalid value >-1< for option --deltapci: " + percent);
  // Every invalid value is reported, in table order, before the run ends.
  ExpectRefused({"--minpci", "x", "--minwing", "y"},
                "Error: invalid value >y< for option --minwing: " + integer +
                    "\nError: invalid value >x< for option --minpci: " + percent);
}

TEST(Settings, NoArgumentPrintsTheUsageAndEnds) {
  Captured r({"prog"});
  EXPECT_FALSE(r.goes_on);
  // The echo writes a space after each word, so the program name alone gives one trailing space
  // before the line end.
  EXPECT_EQ(r.err.compare(0, 6, "prog \n"), 0) << r.err;
  EXPECT_NE(r.err.find("\nRevision: $Rev: 539 $ Compiled on "), std::string::npos);
  EXPECT_NE(r.err.find("\n\nUsage: ovsift --src fastafile"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

TEST(Settings, VersionGoesToStandardOutputAloneFromTheProjectVersion) {
  // The long name, the single letter and a prefix must act alike. The words after them are a
  // missing file, a bad number and an unknown option, each of which would leave a trace on
  // standard error if it were looked at first.
  for (const char *word : {"--version", "-v", "--vers"}) {
    // No echo, no file check, no value check, no warning of a skipped word.
    Captured r({"prog", word, "--src", "/nonexistent", "--minovl", "abc", "--from-a-later-version"});
    EXPECT_FALSE(r.goes_on);
    EXPECT_EQ(r.out, std::string("ovsift ") + OVSIFT_PROJECT_VERSION + "\n");
    EXPECT_EQ(r.err, "") << word;
  }
  // --help wins: the usage text, on standard error.
  Captured r({"prog", "--version", "--help"});
  // Here --version stands before --help, so the result does not depend on which of the two comes
  // first.
  EXPECT_FALSE(r.goes_on);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("\nUsage: ovsift --src fastafile"), std::string::npos) << r.err;
}

TEST(Settings, HelpPrintsTheUsageTextThenEveryOptionOfTheTable) {
  Captured r({"prog", "-h", "--src", "/nonexistent"});
  EXPECT_FALSE(r.goes_on);
  EXPECT_EQ(r.out, "");
  testing::internal::CaptureStderr();
  // The usage text is captured on its own and then looked up in the output of the help run.
  // Whatever follows it there is the option list, so this test does not depend on the wording of
  // the usage.
  Usage();
  const std::string usage = testing::internal::GetCapturedStderr();
  const size_t at = r.err.find(usage);
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string list = r.err.substr(at + usage.size());
  // The heading, one line per option in table order, an empty line.
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < list.size(); start = end + 1) {
    end = list.find('\n', start);
    lines.push_back(list.substr(start, end - start));
  }
  // The heading and the empty last line are the two extra entries. A list that ends in two line
  // ends yields that empty entry, because the second one closes a line with nothing in it.
  ASSERT_EQ(lines.size(), kOptionCount + 2) << list;
  EXPECT_EQ(lines[0], "Every option, with its value and default:");
  EXPECT_EQ(lines.back(), "");
  size_t defcol = 0, meaningcol = 0;
  for (size_t i = 0; i < kOptionCount; i++) {
    const option_t &opt = kOptions[i];
    const std::string &line = lines[i + 1];
    SCOPED_TRACE(line);
    std::string head = std::string("  --") + opt.name;
    if (opt.value != nullptr) head += std::string(" ") + opt.value;
    // The space after the head is compared too, so that a longer name or value word cannot pass
    // for the expected one.
    ASSERT_EQ(line.compare(0, head.size() + 1, head + " "), 0);
    // The default and the meaning, each in its column.
    const std::string def = OptionDefaultText(opt);
    // Looks for the first character that is not a space after the head, where the default must
    // start, and then does the same after the default to find the meaning. Neither may therefore
    // begin with a space.
    const size_t d = line.find_first_not_of(' ', head.size());
    ASSERT_NE(d, std::string::npos);
    EXPECT_EQ(line.compare(d, def.size() + 1, def + " "), 0);
    const size_t m = line.find_first_not_of(' ', d + def.size());
    ASSERT_NE(m, std::string::npos);
    EXPECT_EQ(line.substr(m), opt.meaning);
    // The first row sets the two columns and the later rows must match them. Nothing here fixes
    // the column numbers, so a longer option name may move them for the whole list.
    if (i == 0) {
      defcol = d;
      meaningcol = m;
    }
    EXPECT_EQ(d, defcol);
    EXPECT_EQ(m, meaningcol);
  }
}

TEST(OptionTable, EveryOptionHasItsValueDefaultAndMeaning) {
  for (size_t i = 0; i < kOptionCount; i++) {
    const option_t &opt = kOptions[i];
    SCOPED_TRACE(opt.name);
    EXPECT_EQ(opt.value == nullptr, opt.letter == '_');
    if (opt.value != nullptr) {
      EXPECT_STRNE(opt.value, "");
    }
    ASSERT_NE(opt.meaning, nullptr);
    EXPECT_STRNE(opt.meaning, "");
    // The help prints one line per option, and a line end in a meaning would break both the
    // columns and the count of lines.
    EXPECT_EQ(std::strchr(opt.meaning, '\n'), nullptr);
  }
  struct {
    const char *name, *text;
  } defaults[] = {{"src", "mandatory"}, {"ovlout", "mandatory"}, {"ncpus", "8"},
                  {"minseqlen", "3000"}, {"minpci", "97.0"},     {"slicex", "1.0"},
                  {"minseedendcov", "3"}, {"penalty_fact", "none"}, {"only-rbh", "off"},
                  {"report", "none"}};
  // The default shown in the list has its own form: minpci is 97.0 here, 97.000000 in the store
  // and 97.00 in the usage text. A changed default has to be followed in each of them.
  for (const auto &d : defaults) EXPECT_EQ(OptionDefaultText(*FindOption(d.name)), d.text) << d.name;
}

TEST(SettingsDeathTest, VersionThatCannotBeWrittenIsAFailure) {
  // On Linux, writing to /dev/full fails as a full disk would. The stream is reopened inside the
  // statement, so only the child loses its standard output, and status 3 tells a failed reopening
  // from the expected 1. As output is buffered, the failure may show only when the text is
  // flushed.
  EXPECT_EXIT(
      {
        if (freopen("/dev/full", "w", stdout) == nullptr) exit(3);
        ReadOnly({"prog", "--version"});
      },
      testing::ExitedWithCode(1),
      "ovsift/FATAL error: unable to write the version on standard output \\(No space left on device\\)");
}

TEST(Usage, ShowsTheDefaultsOfTheOptionTable) {
  testing::internal::CaptureStderr();
  Usage();
  // The whole text is compared character by character, with the defaults written out. A change of
  // a default in the table that reaches the usage text must be made here as well.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n"
            "Usage: ovsift --src fastafile --ovlin filename --ovlout filename\n"
            "\n"
            "Mandatory\n"
            "--src        fastafile (Falcon formatted fasta file: preads4falcon.fasta)\n"
            "--ovlin      overlap file (Falcon formatted overlap file: preads.ovl)\n"
            "--ovlout     filtered overlap file (Falcon formatted overlap file)\n"
            "\n"
            "Optional\n"
            "--minwing    integer          [1000]    minimum length of the wing\n"
            "--minovl     integer          [1000]    minimum length of the overlap\n"
            "--minseqlen  integer          [3000]    minimum length of the sequence\n"
            "--minpci     float            [97.00]   minimum identity percentage of overlaps\n"
            "--deltapci   float            [3.00]    maximum difference allowed between the best "
            "overlap and other overlaps (same sequence end)\n"
            "--slicex     float            [1.00]    sequence coverage considered to identified the "
            "anchor regions (likely not repeated)\n"
            "\n"
            "Anchor regions (likely not repeated) can be read from a file\n"
            "--specificregions file        tabulated file (id start end)\n"
            "or computed based on the provided genomesize (warning: based on randomisation)\n"
            "--genomesize string           expected size in nucleotides (e.g: 120000000 of "
            "120000[Kk] or 120[Mm] or 0.120[Gg])\n"
            "--spemode    integer          [1] 2: query and target must overlap the anchor region, "
            "1: Q or T overlaps the anchor region\n"
            "Note: the feature is disable when neither specificregions nor genomesize parameters "
            "are specified\n"
            "\n"
            "\n");
}

}  // namespace
