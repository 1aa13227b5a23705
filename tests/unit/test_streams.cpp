// Plain and compressed streams: classification by name, round trips through the
// compression programs, and failures that must never pass for success.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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
      {"noextension", 0},    {"reads.gz.ovl", 0}, {".gz", 1},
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
  for (const char *ext : {".txt", ".gz", ".bz2", ".xz", ".GZ"}) {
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
