// Checks made before a run's work: inputs that cannot share standard input, outputs
// that cannot be created, and the file check of the parameter store, which must
// never read from a pipe or wait on a FIFO.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "general/streams.h"
#include "general/tempfiles.h"
#include "paramparser/paramparser.h"
#include "runfiles.h"
#include "../unit/test_files.h"

namespace {

TEST(RunFilesDeathTest, OneStreamFeedsOneInputOnly) {
  TempDir dir;
  std::string fifo = dir.Name("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string other = dir.Name("other");
  ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
  std::string link = dir.Name("link");
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  std::string file = dir.Write("reads.fasta", ">1\nACGT\n");
  // Different files, two FIFOs, one FIFO and standard input: accepted.
  RefuseSharedStandardInput({file, "-", fifo, other});
  RefuseSharedStandardInput({file, file});
  EXPECT_EXIT(RefuseSharedStandardInput({"-", file, "-"}), ::testing::ExitedWithCode(1),
              "^ovsift/FATAL error: the inputs >-< and >-< are the same stream, which can be read "
              "only once; give each input its own file\n$");
  EXPECT_EXIT(RefuseSharedStandardInput({fifo, link}), ::testing::ExitedWithCode(1),
              "the inputs >.*fifo< and >.*link< are the same stream");
}

TEST(RunFilesDeathTest, OutputsThatCannotBeCreatedAreRefusedWithTheReason) {
  TempDir dir;
  std::string file = dir.Touch("file");
  dir.Mkdir("folder.ovl");
  EXPECT_EXIT(CheckOutputsCreatable({dir.Name("ok.ovl"), dir.Name("missing/out.ovl")}),
              ::testing::ExitedWithCode(1),
              "^ovsift/FATAL error: unable to write file >.*missing/out.ovl<\nReason: No such file "
              "or directory\n$");
  EXPECT_EXIT(CheckOutputsCreatable({file + "/out.ovl"}), ::testing::ExitedWithCode(1),
              "unable to write file >.*file/out.ovl<\nReason: Not a directory\n$");
  EXPECT_EXIT(CheckOutputsCreatable({dir.Name("folder.ovl")}), ::testing::ExitedWithCode(1),
              "unable to write file >.*folder.ovl<\nReason: Is a directory\n$");
  // Creatable outputs, an existing one among them, and a device: nothing is left.
  CheckOutputsCreatable({dir.Name("a.ovl"), file, "/dev/null"});
  EXPECT_EQ(CountEntries(dir.path), 2);
}

TEST(RunFiles, OnlyAnOverlapInputThatCannotBeReadTwiceIsCopied) {
  TempDir dir;
  std::string file = dir.Write("plain.ovl", "1 2\n");
  DeclareOverlapInputReadAgain(file.c_str(), dir.Name("out").c_str());
  EXPECT_EQ(CountEntries(dir.path), 1);
}

param_t *StoreWith(const std::string &src) {
  param_t *store = nullptr;
  char params[] = "src=s";
  std::vector<std::string> words = {"prog", "--src", src};
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(&w[0]);
  ParamParserInit(&store, static_cast<int>(argv.size()), argv.data(), params);
  return store;
}

// A FIFO without a writer passes at once (opening it would wait), and its data is
// all there for the run.
TEST(ParamParserFiles, NonRegularInputsAreCheckedWithoutReadingThem) {
  TempDir dir;
  std::string fifo = dir.Name("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  param_t *store = StoreWith(fifo);
  auto start = std::chrono::steady_clock::now();
  ParamParserAssertFileExists(&store, "src");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::thread writer([&]() {
    FILE *f = fopen(fifo.c_str(), "w");
    fputs("first line\nsecond line\n", f);
    fclose(f);
  });
  FILE *in = GetStreamIn(fifo.c_str());
  char buf[64] = {0};
  EXPECT_EQ(fread(buf, 1, sizeof buf - 1, in), 23u);
  EXPECT_STREQ(buf, "first line\nsecond line\n");
  CloseStream(fifo.c_str(), in);
  writer.join();
  param_t *stdin_store = StoreWith("-");
  ParamParserAssertFileExists(&stdin_store, "src");
}

TEST(ParamParserFilesDeathTest, TheReasonFollowsOnItsOwnLine) {
  TempDir dir;
  param_t *missing = StoreWith(dir.Name("missing"));
  EXPECT_EXIT(ParamParserAssertFileExists(&missing, "src"), ::testing::ExitedWithCode(1),
              "^File must exist : src = .*missing\nReason: No such file or directory\n$");
  param_t *folder = StoreWith(dir.path);
  EXPECT_EXIT(ParamParserAssertFileExists(&folder, "src"), ::testing::ExitedWithCode(1),
              "^File must exist : src = .*\nReason: Is a directory\n$");
}

}  // namespace
