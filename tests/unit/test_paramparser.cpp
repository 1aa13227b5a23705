// The parameter store and its getopt-like command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "paramparser/paramparser.h"

namespace {

// A name followed by = and a letter registers that letter as its type; a bare name is a flag that
// takes no value. Order and shared beginnings both matter to the tests below: five names begin
// with min, two with ovl and three with dump-, and when several match, failure reports name them
// in this order. So -s as a last word is reported against src, although specificregions, spemode
// and slicex begin with s too.
const char kDriverParams[] =
    "help src=s ovlin=s ovlout=s ncpus=i minwing=i minseedendcov=i minovl=i minpci=s "
    "minseqlen=i deltapci=s penalty_fact=s specificregions=s spemode=i dump-wings dump-postspe "
    "only-rbh dump-nocont genomesize=s slicex=s";

// Parses `words` (program name first) against `specstring`; returns the store.
param_t *Parse(const char *specstring, std::vector<std::string> words) {
  // Each call assigns over the words of the call before, so a test reads what it needs from one
  // store before it parses again.
  static std::vector<std::string> keep;  // argv must outlive the store's parse
  keep = words;
  // The pointers are taken only once the words sit in `keep`, since copying the vector gives the
  // strings new buffers. No null pointer closes the array; argc alone bounds it.
  std::vector<char *> argv;
  for (std::string &w : keep) argv.push_back(&w[0]);
  // The parser takes a writable char pointer, hence the copy. It dies on return while tests go on
  // reading names from the store, so the store must not depend on this buffer.
  std::string specbuf = specstring;
  param_t *store = nullptr;
  ParamParserInit(&store, static_cast<int>(argv.size()), argv.data(), &specbuf[0]);
  return store;
}

TEST(ParamParser, RegistersNamesTypesAndFlagsFromTheSpecificationString) {
  // Leading, doubled and trailing spaces must not register empty names, and trail= with no letter
  // after it gets the type of a flag, '_'.
  param_t *store = Parse("  help src=s  n=i trail= ", {"prog"});
  std::string order;
  // hh is the uthash handle: following hh.next visits entries in the order they were added, so the
  // text checks registration order as well as types.
  for (param_t *p = store; p != nullptr; p = static_cast<param_t *>(p->hh.next))
    order += std::string(p->name) + ":" + p->type + " ";
  EXPECT_EQ(order, "help:_ src:s n:i trail:_ ");
  // A registered parameter without a value reads the same as a name that was never registered:
  // null, and not defined.
  EXPECT_EQ(ParamParserGet(&store, "src"), nullptr);
  EXPECT_EQ(ParamParserIsDefined(&store, "src"), 0);
  EXPECT_EQ(ParamParserIsDefined(&store, "nosuch"), 0);
}

TEST(ParamParser, MatchesUniquePrefixesAndKeepsTheLastRepeat) {
  // One, two or three dashes are all accepted. --nosuch is skipped, which does no harm here
  // because the next word is an option too; a plain word after it would be an error. --dump-w is
  // long enough to leave out dump-postspe and dump-nocont.
  param_t *store = Parse(kDriverParams, {"prog", "-minw", "500", "---src", "a", "--src", "b",
                                       "--only", "--nosuch", "--minpci", "-5", "--dump-w"});
  EXPECT_STREQ(ParamParserGet(&store, "minwing"), "500");
  EXPECT_STREQ(ParamParserGet(&store, "src"), "b");
  EXPECT_STREQ(ParamParserGet(&store, "only-rbh"), "1");
  EXPECT_STREQ(ParamParserGet(&store, "minpci"), "-5");  // a value may begin with a dash
  EXPECT_STREQ(ParamParserGet(&store, "dump-wings"), "1");  // a flag as the last word
  EXPECT_EQ(ParamParserIsDefined(&store, "dump-nocont"), 0);
  // A full name is accepted when no other name begins with it.
  store = Parse(kDriverParams, {"prog", "--ovlin", "x", "--ovlout", "y"});
  EXPECT_STREQ(ParamParserGet(&store, "ovlin"), "x");
  EXPECT_STREQ(ParamParserGet(&store, "ovlout"), "y");
}

TEST(ParamParser, ReadsNameEqualsValueAsTwoWords) {
  // Only a word in option position is split. --only-rbh=--ovlout=o first gives --only-rbh and
  // --ovlout=o; as a flag takes no value, the second part is read as an option and split again
  // into --ovlout and o.
  param_t *store = Parse(kDriverParams, {"prog", "--src=a.fa", "-minpci=-5", "--ovlin", "x=y",
                                       "--genomesize=a=b", "--only-rbh=--ovlout=o", "--slicex="});
  EXPECT_STREQ(ParamParserGet(&store, "src"), "a.fa");
  EXPECT_STREQ(ParamParserGet(&store, "minpci"), "-5");
  EXPECT_STREQ(ParamParserGet(&store, "ovlin"), "x=y");  // a value word is never split
  EXPECT_STREQ(ParamParserGet(&store, "genomesize"), "a=b");  // split at the first '='
  EXPECT_STREQ(ParamParserGet(&store, "only-rbh"), "1");  // the flag's "value" is the next word
  EXPECT_STREQ(ParamParserGet(&store, "ovlout"), "o");
  // Nothing after the '=' still counts as a value word: the parameter holds an empty string, not
  // null.
  EXPECT_STREQ(ParamParserGet(&store, "slicex"), "");
}

// Every event of an observed parse, one text each.
void Record(void *context, paramevent_t event, const char *word, const param_t *param,
            const char *value) {
  std::string line = event == kParamSkipped ? "skip " : "set ";
  line += word;
  // Skipped words come without a parameter. For a set, param->value must still be the former
  // value, so the observer has to run before the store takes the new one; otherwise the second
  // minwing line would read 6 -> 6.
  if (param != nullptr) {
    line += std::string(" ") + param->name + " " + (param->value != nullptr ? param->value : "(none)") +
            " -> " + value;
  }
  static_cast<std::vector<std::string> *>(context)->push_back(line);
}

TEST(ParamParser, ObserverSeesSkippedWordsAndEverySetWithThePreviousValue) {
  std::vector<std::string> words = {"prog", "--nosuch", "-minw", "5", "--minwing", "6",
                                    "--only", "---only-rbh", "--x=-y", "--src=f"};
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(&w[0]);
  std::string params = kDriverParams;
  param_t *store = nullptr;
  std::vector<std::string> events;
  ParamParserInitObserved(&store, static_cast<int>(argv.size()), argv.data(), &params[0], Record,
                          &events);
  // The word is reported as typed, dashes included, but without its =value part. --x=-y gives two
  // skips: --x names nothing, and -y is then read as an option of its own.
  std::vector<std::string> expected = {
      "skip --nosuch",
      "set -minw minwing (none) -> 5",
      "set --minwing minwing 5 -> 6",
      "set --only only-rbh (none) -> 1",
      "set ---only-rbh only-rbh 1 -> 1",
      "skip --x",
      "skip -y",
      "set --src src (none) -> f",
  };
  EXPECT_EQ(events, expected);
  EXPECT_STREQ(ParamParserGet(&store, "minwing"), "6");
}

TEST(ParamParser, WithAnEmptySpecificationDashedWordsAreSkipped) {
  param_t *store = Parse("", {"prog", "--a", "-b"});
  // With nothing registered the store stays a null pointer, and the lookups have no entry to
  // match.
  EXPECT_EQ(store, nullptr);
}

// Parses `words` against the driver's parameters with ParamParserParse; returns what
// ParamParserReportFailure writes ("" when the line parses).
std::string Failure(std::vector<std::string> words) {
  // argv points into `words`, which this function owns by value. The report is written before it
  // returns, while the words, the specification and the store a failure may refer to still exist.
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(&w[0]);
  std::string specbuf = kDriverParams;
  param_t *store = nullptr;
  paramfailure_t failure;
  const bool parsed = ParamParserParse(&store, static_cast<int>(argv.size()), argv.data(),
                                       &specbuf[0], nullptr, nullptr, &failure);
  // The returned bool and the fault code must tell the same story, on success as on failure.
  EXPECT_EQ(parsed, failure.fault == kParamParsed);
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  ParamParserReportFailure(&failure, out);
  // open_memstream sets text and size only on a flush or close, so the stream is closed before
  // they are read. The buffer then belongs to the caller and is released with free.
  fclose(out);
  std::string report(text, size);
  free(text);
  return report;
}

TEST(ParamParser, FailuresSayWhatWentWrongInTheWordsGiven) {
  // Whole reports are compared, newlines included. The last row parses although --nosuch is
  // unknown: a skipped option is an error only when a plain word follows it.
  struct {
    std::vector<std::string> words;
    const char *report;
  } cases[] = {
      {{"prog", "src"},
       "Error parsing parameter >src<. ParamParser manages parameters a la getopt only\n"
       "Reason: >src< is not an option: every word is an option, beginning with a dash, or the "
       "value that follows an option\n"},
      {{"prog", "--minovl", "500", "600"},
       "Error parsing parameter >600<. ParamParser manages parameters a la getopt only\n"
       "Reason: >600< follows --minovl 500, and each option takes one value\n"},
      // The option word as given, the option as selected.
      {{"prog", "-minw=5", "6"},
       "Error parsing parameter >6<. ParamParser manages parameters a la getopt only\n"
       "Reason: >6< follows --minwing 5, and each option takes one value\n"},
      {{"prog", "--only-rbh", "yes"},
       "Error parsing parameter >yes<. ParamParser manages parameters a la getopt only\n"
       "Reason: >yes< follows --only-rbh, which takes no value\n"},
      {{"prog", "--only-rbh=yes"},
       "Error parsing parameter >yes<. ParamParser manages parameters a la getopt only\n"
       "Reason: >yes< follows --only-rbh, which takes no value\n"},
      {{"prog", "--src", "a", "--nosuch", "value"},
       "Error parsing parameter >value<. ParamParser manages parameters a la getopt only\n"
       "Reason: >value< follows >--nosuch<, which names no option and was skipped, so no option "
       "takes >value< as its value\n"},
      {{"prog", "--min", "500"},
       "Error: ambiguous parameter min\n"
       "Reason: >--min< begins the names of --minwing, --minseedendcov, --minovl, --minpci and "
       "--minseqlen; write enough of the name to tell them apart\n"},
      {{"prog", "-ovl=x"},
       "Error: ambiguous parameter ovl\n"
       "Reason: >-ovl< begins the names of --ovlin and --ovlout; write enough of the name to tell "
       "them apart\n"},
      {{"prog", "-", "x"},
       "Error: ambiguous parameter \n"
       "Reason: >-< holds no name after its dashes, so it matches every option\n"},
      {{"prog", "--ovlin", "x", "-s"},
       "Error: can't get the expected value of parameter s (src)\n"
       "Reason: >-s< selects --src, which takes a value, but no word follows it\n"},
      // A valued match without its value fails before ambiguity is judged.
      {{"prog", "--min"},
       "Error: can't get the expected value of parameter min (minwing)\n"
       "Reason: >--min< selects --minwing, which takes a value, but no word follows it\n"},
      {{"prog", "--src", "a", "--only-rbh", "--nosuch"}, ""},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const std::string &w : c.words) line += w + " ";
    EXPECT_EQ(Failure(c.words), c.report) << line;
  }
}

TEST(ParamParserDeathTest, ParseErrorsEndWithStatusOne) {
  // These patterns are searched for in the child's standard error, so '^' pins the message to the
  // very start of the output and dots and parentheses are escaped. Most stop at "Reason: " because
  // the test above checks the full wording.
  struct {
    std::vector<std::string> words;
    const char *message;
  } cases[] = {
      {{"prog", "src"}, "^Error parsing parameter >src<\\. ParamParser manages parameters a la getopt only\nReason: "},
      {{"prog", "-ovl", "x"}, "^Error: ambiguous parameter ovl\nReason: "},
      {{"prog", "-", "x"}, "^Error: ambiguous parameter \nReason: "},
      {{"prog", "--src"}, "^Error: can't get the expected value of parameter src \\(src\\)\nReason: "},
      {{"prog", "--only-rbh", "yes"}, "^Error parsing parameter >yes<"},
      {{"prog", "--nosuch", "value"}, "^Error parsing parameter >value<"},
      // "-NAME=VALUE" is the two words "-NAME" and "VALUE".
      {{"prog", "--only-rbh=yes"}, "^Error parsing parameter >yes<\\. ParamParser"},
      {{"prog", "--nosuch=3"}, "^Error parsing parameter >3<\\. ParamParser"},
      {{"prog", "--=x"}, "^Error: ambiguous parameter \nReason: "},
      {{"prog", "--ovl=x"}, "^Error: ambiguous parameter ovl\nReason: "},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(Parse(kDriverParams, c.words), ::testing::ExitedWithCode(1), c.message);
  // An empty specification excuses dashed words only; a plain word is still an error.
  EXPECT_EXIT(Parse("", {"prog", "word"}), ::testing::ExitedWithCode(1), "^Error parsing parameter >word<");
}

TEST(ParamParserDeathTest, HelpPrintsTheUsageAfterTheWholeLineParsed) {
  // -h is a prefix of help. Usage with status 0 needs the rest of the line to parse: in the second
  // case the missing value of -s is met first, and the run ends with status 1.
  EXPECT_EXIT(Parse("help src=s", {"prog", "-h", "-s", "x"}), ::testing::ExitedWithCode(0),
              "^\nUsage: ovsift --src fastafile");
  EXPECT_EXIT(Parse("help src=s", {"prog", "-h", "-s"}), ::testing::ExitedWithCode(1),
              "^Error: can't get the expected value of parameter s \\(src\\)\nReason: ");
}

TEST(ParamParser, DefaultsNeverReplaceAGivenValue) {
  // Three states are covered: minwing set on the command line, minovl registered without a value,
  // and fresh not registered at all.
  param_t *store = Parse(kDriverParams, {"prog", "--minwing", "7"});
  ParamParserSetUnlessDefined(&store, "minwing", "1000");
  ParamParserSetUnlessDefined(&store, "minovl", "1000");
  ParamParserSetUnlessDefined(&store, "fresh", "x");
  EXPECT_STREQ(ParamParserGet(&store, "minwing"), "7");
  EXPECT_STREQ(ParamParserGet(&store, "minovl"), "1000");
  EXPECT_STREQ(ParamParserGet(&store, "fresh"), "x");
  for (param_t *p = store; p != nullptr; p = static_cast<param_t *>(p->hh.next)) {
    if (std::string(p->name) == "minovl") {
      EXPECT_EQ(p->type, 'i');  // the registered type is kept
    }
    // Setting an unregistered name adds an entry, with the same type '_' as a flag.
    if (std::string(p->name) == "fresh") {
      EXPECT_EQ(p->type, '_');
    }
  }
  testing::internal::CaptureStderr();
  // Giving a type to a name that is not in the store only writes a message; the process goes on.
  ParamParserSetType(&store, "unknown", 's');
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ParamParser SetType invalid on unset parameter : unknown\n");
}

TEST(ParamParserDeathTest, FailedAssertionsEndWithStatusOne) {
  param_t *store = Parse(kDriverParams, {"prog", "--src", "/nonexistent/file"});
  // An undefined mandatory parameter brings the usage text after the message. A missing file does
  // not: the '$' in the next pattern allows nothing after the reason.
  EXPECT_EXIT(ParamParserAssertDefined(&store, "ovlin"), ::testing::ExitedWithCode(1),
              "^Mandatory parameter undefined: ovlin\n\nUsage: ovsift");
  EXPECT_EXIT(ParamParserAssertFileExists(&store, "src"), ::testing::ExitedWithCode(1),
              "^File must exist : src = /nonexistent/file\nReason: No such file or directory\n$");
  // ovlin has no value, so the check fails as undefined before any file is looked for.
  EXPECT_EXIT(ParamParserAssertFileExists(&store, "ovlin"), ::testing::ExitedWithCode(1),
              "^Mandatory parameter undefined: ovlin\n");
  param_t *ok = Parse(kDriverParams, {"prog", "--src", "/dev/null"});
  ParamParserAssertFileExists(&ok, "src");  // returns
}

TEST(ParamParser, EchoesTheCommandLineAndVersion) {
  char a[] = "prog", b[] = "-a", c[] = "1";
  char *argv[] = {a, b, c};
  param_t *store = nullptr;
  testing::internal::CaptureStderr();
  // Each word is followed by a space, the last one too. The version brings its own newline and the
  // printer adds another, hence the blank line; a null version leaves out the Revision line
  // altogether.
  ParamParserPrintCli(&store, 3, argv, stderr, "v1\n");
  ParamParserPrintCli(&store, 3, argv, stderr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog -a 1 \nRevision: v1\n\nprog -a 1 \n");
  char buf[64];
  // The value lies below the 32-bit minimum of -2147483648, so it survives only if the conversion
  // works in 64 bits. The three calls share one buffer, each result being compared before the next
  // call overwrites it.
  EXPECT_STREQ(itoa(-9000000000LL, buf), "-9000000000");
  EXPECT_STREQ(ftoa(97.0, buf), "97.000000");
  EXPECT_STREQ(ftoa(3000, buf), "3000.000000");
}

}  // namespace
