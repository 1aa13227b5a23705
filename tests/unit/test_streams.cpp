// Plain and compressed streams: classification by name, round trips through the
// compression programs, and failures that must never pass for success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "general/compression.h"
#include "general/linereader.h"
#include "general/streams.h"
#include "test_files.h"

namespace {

TEST(Streams, ClassifiesNamesByTheirLastExtension) {
  struct {
    const char *name;
    int kind;
  } cases[] = {
      {"reads.fasta.gz", 1}, {"READS.GZ", 1},     {"reads.Gz", 0},    {"reads.bz2", 2},
      {"reads.bzip2", 2},    {"reads.BZ2", 2},    {"reads.BZIP2", 2}, {"reads.xz", 3},
      {"reads.XZ", 3},       {"reads.Xz", 0},     {"reads.tar.gzip", 0}, {"dir.gz/file", 0},
      {"noextension", 0},    {"reads.gz.ovl", 0}, {".gz", 1},         {"reads.zst", 4},
      {"reads.ZST", 4},      {"reads.zstd", 4},   {"reads.ZSTD", 4},  {"reads.Zst", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(GetExtension(c.name), c.kind) << c.name;
}

std::string ReadAll(const std::string &name) {
  FILE *in = GetStreamIn(name.c_str());
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  CloseStream(name.c_str(), in);
  return text;
}

void WriteAll(const std::string &name, const std::string &text) {
  FILE *out = GetStreamOut(name.c_str());
  StreamWrite(out, name.c_str(), text.data(), text.size());
  CloseStream(name.c_str(), out);
}

// A name with blanks and shell metacharacters is one literal file name.
TEST(Streams, RoundTripsEveryKindUnderAnyName) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i) + "\n";
  for (const char *ext : {".txt", ".gz", ".bz2", ".xz", ".GZ", ".zst"}) {
    std::string name = dir.Name(std::string("a b;$(touch x)'\"") + ext);
    WriteAll(name, text);
    EXPECT_EQ(ReadAll(name), text) << ext;
  }
  // The compressed files really are compressed, as the programs read them.
  std::string gz = dir.Name("plain.gz");
  WriteAll(gz, "hello\n");
  std::string cmd = "gzip -dc '" + gz + "' > '" + dir.Name("check") + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  EXPECT_EQ(TempDir::Read(dir.Name("check")), "hello\n");
  EXPECT_NE(access(dir.Name("x").c_str(), F_OK), 0) << "a metacharacter ran a command";
}

std::vector<std::string> Entries(const std::string &folder) {
  std::vector<std::string> names;
  DIR *d = opendir(folder.c_str());
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The first bytes decide, whatever the name; a multi-member gzip file (bgzip) is read
// to its last member.
TEST(Streams, CompressedFilesAreFoundByTheirMagicNumber) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 3000; i++) text += "000000001 000000002 line " + std::to_string(i) + "\n";
  std::string plain = dir.Write("plain", text);
  for (const char *cmd : {"gzip -c", "bzip2 -c", "xz -c", "zstd -q -c"}) {
    std::string name = dir.Name("preads.ovl");
    ASSERT_EQ(system((std::string(cmd) + " < '" + plain + "' > '" + name + "'").c_str()), 0);
    EXPECT_EQ(ReadAll(name), text) << cmd;
  }
  std::string half = dir.Write("half", text.substr(0, 1000));
  std::string rest = dir.Write("rest", text.substr(1000));
  std::string members = dir.Name("members.ovl.gz");
  ASSERT_EQ(system(("{ gzip -c '" + half + "'; gzip -c '" + rest + "'; } > '" + members + "'").c_str()), 0);
  EXPECT_EQ(ReadAll(members), text);
  // Plain text under a compression name is still given to the program, which refuses it
  // (see AFailingProgramIsAFailureAtClose); a file too short for any magic number is text.
  EXPECT_EQ(ReadAll(dir.Write("tiny", "7\n")), "7\n");
  EXPECT_EQ(ReadAll(dir.Write("empty", "")), "");
}

// Nothing appears under the final name before a successful close; the temporary name
// lies in the same folder and is gone afterwards.
TEST(Streams, OutputsAppearUnderTheirNameOnlyWhenComplete) {
  TempDir dir;
  for (const char *name : {"out.05.validated.ovl", "out.ovl.gz"}) {
    std::string path = dir.Name(name);
    FILE *out = GetStreamOut(path.c_str());
    StreamWrite(out, path.c_str(), "line\n", 5);
    fflush(out);
    std::vector<std::string> during = Entries(dir.path);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(std::string(name) + ".ovsift-tmp-", 0), 0u) << during[0];
    CloseStream(path.c_str(), out);
    EXPECT_EQ(Entries(dir.path), std::vector<std::string>{name});
    EXPECT_EQ(ReadAll(path), "line\n");
    unlink(path.c_str());
  }
  // An existing file is replaced whole: a reader that holds it open keeps the old text.
  std::string path = dir.Write("out.ovl", "old\n");
  FILE *old = fopen(path.c_str(), "r");
  WriteAll(path, "new\n");
  char buf[16] = {0};
  ASSERT_EQ(fread(buf, 1, sizeof buf, old), 4u);
  EXPECT_EQ(std::string(buf), "old\n");
  fclose(old);
  EXPECT_EQ(TempDir::Read(path), "new\n");
  // A link to a file: the file gets the text, the link stays a link.
  std::string target = dir.Write("target", "old\n");
  std::string link = dir.Name("link.ovl");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  WriteAll(link, "new\n");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(TempDir::Read(target), "new\n");
}

void LimitFileSize(rlim_t bytes) {
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &lim);
}

// A write that fails (here at a file-size limit) removes the temporary file and never
// leaves a file under the final name.
TEST(StreamsDeathTest, AFailedOutputLeavesNoFile) {
  TempDir dir;
  std::string path = dir.Name("out.ovl");
  // Bytes that do not compress, so that the compressed file passes the limit too.
  std::string big(1 << 20, ' ');
  uint32_t v = 12345;
  for (char &c : big) c = static_cast<char>((v = v * 1103515245u + 12345u) >> 24);
  EXPECT_EXIT(
      {
        LimitFileSize(4096);
        WriteAll(path, big);
      },
      ::testing::ExitedWithCode(1), "unable to write file >.*out.ovl< \\(File too large\\)");
  EXPECT_TRUE(Entries(dir.path).empty());
  EXPECT_EXIT(
      {
        LimitFileSize(4096);
        WriteAll(path + ".gz", big);
      },
      ::testing::ExitedWithCode(1), "failed on file >.*out.ovl.gz<");
  EXPECT_TRUE(Entries(dir.path).empty());
}

TEST(StreamsDeathTest, MissingInputsAreReportedBeforeAnyProgramStarts) {
  EXPECT_EXIT(GetStreamIn("/nonexistent/reads.fasta"), ::testing::ExitedWithCode(1),
              "^GetStreamIn/FATAL error: unable to read file >/nonexistent/reads.fasta< "
              "\\[with cmd ><\\]\nReason: No such file or directory\n$");
  // Nothing but our own message: no decompressor ran.
  EXPECT_EXIT(GetStreamIn("/nonexistent/reads.fasta.gz"), ::testing::ExitedWithCode(1),
              "^GetStreamIn/FATAL error: unable to read file >/nonexistent/reads.fasta.gz< "
              "\\[with cmd >(igzip|pigz|gzip) -dc<\\]\nReason: No such file or directory\n$");
  // A compression program that cannot be started is reported when the stream opens.
  TempDir dir;
  std::string gz = dir.Write("x.gz", "");
  EXPECT_EXIT(
      {
        setenv("PATH", "/nonexistent", 1);
        ForgetDecompressorChoices();
        GetStreamIn(gz.c_str());
      },
      ::testing::ExitedWithCode(1),
      "^Note: decompressing .*x.gz with gzip\nGetStreamIn/FATAL error: unable to read file "
      ">.*x.gz< \\[with cmd >gzip -dc<\\]\nReason: No such file or directory\n$");
  EXPECT_EXIT(GetStreamOut("/nonexistent/out.ovl"), ::testing::ExitedWithCode(1),
              "^GetStreamOut/FATAL error: unable to write file >/nonexistent/out.ovl<\n"
              "Reason: No such file or directory\n$");
  EXPECT_EXIT(GetStreamOut("/nonexistent/out.xz"), ::testing::ExitedWithCode(1),
              "^GetStreamOut/FATAL error: unable to write file >/nonexistent/out.xz<\n"
              "Reason: No such file or directory\n$");
  EXPECT_EXIT(GetStreamIn(dir.path.c_str()), ::testing::ExitedWithCode(1),
              "^GetStreamIn/FATAL error: unable to read file >.*< \\[with cmd ><\\]\n"
              "Reason: Is a directory\n$");
}

TEST(StreamsDeathTest, AFailingProgramIsAFailureAtClose) {
  TempDir dir;
  // Named .gz, holding no gzip data: the name decides, and the program refuses it.
  std::string damaged = dir.Write("damaged.gz", "this is not gzip data\n");
  EXPECT_EXIT(ReadAll(damaged), ::testing::ExitedWithCode(1),
              "CloseStream/FATAL error: >(igzip|pigz|gzip) -dc< failed on file >.*damaged.gz< "
              "\\(exit status [12]\\)");
  std::string full;
  for (int i = 0; i < 5000; i++) full += "some text to compress " + std::to_string(i) + "\n";
  WriteAll(dir.Name("good.bz2"), full);
  std::string cut = dir.Name("cut.bz2");
  std::string cmd = "head -c 300 '" + dir.Name("good.bz2") + "' > '" + cut + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  EXPECT_EXIT(ReadAll(cut), ::testing::ExitedWithCode(1),
              "CloseStream/FATAL error: >(lbzip2|bzip2) -dc< failed on file >.*cut.bz2< "
              "\\(exit status [12]\\)");
}

// A file read by several passes must be the same file at each: a later pass trusts
// what the first one checked. Replaced, grown, or touched in place, it is refused.
TEST(StreamsDeathTest, AnInputReadAgainMustNotChangeBetweenReadings) {
  TempDir dir;
  const std::string text = "1 2 -100 99.5 0 0 900 1000 0 100 1000 1000 overlap\n";
  struct {
    const char *what;
    std::string command;  // run between the first and the second reading, on FILE
  } cases[] = {
      {"grown", "echo '3 4' >> FILE"},
      {"replaced", "cp FILE FILE.new && mv FILE.new FILE"},
      {"touched", "touch -d '2001-01-01' FILE"},
  };
  for (const auto &c : cases) {
    std::string name = dir.Write(std::string("in-") + c.what + ".ovl", text);
    StreamInputReadAgain(name.c_str(), "");
    EXPECT_EQ(ReadAll(name), text);
    EXPECT_EQ(ReadAll(name), text) << "an unchanged file reads again";
    std::string cmd = c.command;
    for (size_t at; (at = cmd.find("FILE")) != std::string::npos;) cmd.replace(at, 4, "'" + name + "'");
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EXIT(ReadAll(name), ::testing::ExitedWithCode(1),
                "^GetStreamIn/FATAL error: unable to read file >.*in-[a-z]*.ovl< \\[with cmd "
                "><\\]\nReason: the file changed during the run")
        << c.what;
  }
  // A file not declared to be read again is opened as it is, each time.
  std::string free_name = dir.Write("free.ovl", text);
  EXPECT_EQ(ReadAll(free_name), text);
  ASSERT_EQ(system(("echo more >> '" + free_name + "'").c_str()), 0);
  EXPECT_EQ(ReadAll(free_name), text + "more\n");
}

TEST(StreamsDeathTest, WriteErrorsAreDetected) {
  // /dev/full accepts the open and refuses every write.
  EXPECT_EXIT(WriteAll("/dev/full", "text\n"), ::testing::ExitedWithCode(1),
              "CloseStream/FATAL error: unable to write file >/dev/full< \\(No space left on device\\)");
  std::string big(1 << 20, 'x');
  EXPECT_EXIT(
      {
        FILE *out = GetStreamOut("/dev/full");
        StreamWrite(out, "/dev/full", big.data(), big.size());
        CloseStream("/dev/full", out);
      },
      ::testing::ExitedWithCode(1), "StreamWrite/FATAL error: unable to write file >/dev/full<");
  // A compressor that cannot write its output fails, and so does the stream.
  TempDir dir;
  std::string link = dir.Name("full.gz");
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  EXPECT_EXIT(WriteAll(link, big), ::testing::ExitedWithCode(1),
              "failed on file >.*full.gz<|unable to write file >.*full.gz<");
}

TEST(LineReader, HandsOutLinesWithNumbersAndLimits) {
  TempDir dir;
  std::string path = dir.Write("lines", "a\r\n\nbcd\n12345\nlast");
  FILE *in = GetStreamIn(path.c_str());
  linereader_t r;
  LineReaderInit(&r, in, "Test", path.c_str(), 4);
  const char *line;
  size_t len;
  ASSERT_EQ(LineReaderNext(&r, &line, &len), LINE_OK);
  EXPECT_EQ(std::string(line, len), "a\r");  // the carriage return stays
  ASSERT_EQ(LineReaderNext(&r, &line, &len), LINE_OK);
  EXPECT_EQ(len, 0u);
  ASSERT_EQ(LineReaderNext(&r, &line, &len), LINE_OK);
  EXPECT_EQ(std::string(line, len), "bcd");
  EXPECT_EQ(LineReaderNext(&r, &line, &len), LINE_TOO_LONG);
  EXPECT_EQ(r.lineno, 4);
  LineReaderDone(&r);
  CloseStream(path.c_str(), in);

  // Without a limit, lines of any length; the last line needs no line feed.
  std::string longline(3 << 20, 'q');
  path = dir.Write("long", longline + "\n" + "tail");
  in = GetStreamIn(path.c_str());
  LineReaderInit(&r, in, "Test", path.c_str(), 0);
  ASSERT_EQ(LineReaderNext(&r, &line, &len), LINE_OK);
  EXPECT_EQ(len, longline.size());
  EXPECT_EQ(r.had_newline, 1);
  ASSERT_EQ(LineReaderNext(&r, &line, &len), LINE_OK);
  EXPECT_EQ(std::string(line, len), "tail");
  EXPECT_EQ(r.had_newline, 0);
  EXPECT_EQ(LineReaderNext(&r, &line, &len), LINE_END);
  LineReaderDone(&r);
  CloseStream(path.c_str(), in);
}

TEST(LineReaderDeathTest, AReadErrorNamesTheFile) {
  TempDir dir;
  // A directory opens for reading and fails at the first read.
  EXPECT_EXIT(
      {
        FILE *in = fopen(dir.path.c_str(), "r");
        linereader_t r;
        LineReaderInit(&r, in, "Test", dir.path.c_str(), 0);
        const char *line;
        size_t len;
        LineReaderNext(&r, &line, &len);
      },
      ::testing::ExitedWithCode(1), "Test/FATAL error: unable to read file >.*< \\(Is a directory\\)");
}

}  // namespace
