// gzip read in process: the same bytes as gzip gives, from files and pipes, every
// member of a multi-member file; damage of any kind is an error naming the file,
// found while reading or, when the reader stopped first, at the exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "gzipreader.h"
#include "test_files.h"

namespace {

// `text` compressed by the gzip program: one member.
std::string Gzip(const std::string &text, const TempDir &dir) {
  std::string plain = dir.Write("plain.txt", text);
  std::string out = dir.Name("made.gz");
  std::string cmd = "gzip -c '" + plain + "' > '" + out + "'";
  if (system(cmd.c_str()) != 0) abort();
  std::ifstream in(out, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

// A member with the header fields that bgzip writes (an extra field, "BC" with the
// block size) and a comment: `text` compressed by gzip, the header rebuilt.
std::string WithExtraAndComment(const std::string &text, const TempDir &dir) {
  std::string plain = dir.Write("plain-n.txt", text);
  std::string out = dir.Name("made-n.gz");
  std::string cmd = "gzip -n -c '" + plain + "' > '" + out + "'";  // -n: a bare header
  if (system(cmd.c_str()) != 0) abort();
  std::ifstream in(out, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  std::string member = data.str();
  std::string header = member.substr(0, 10);
  header[3] = static_cast<char>(0x04 | 0x10);  // FEXTRA, FCOMMENT
  const std::string extra("BC\x02\x00\x34\x12", 6);
  header += std::string("\x06\x00", 2) + extra + std::string("a comment\0", 10);
  return header + member.substr(10);
}

std::string ReadAll(FILE *f) {
  std::string text;
  char buf[7919];  // not a power of two: reads end anywhere
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

std::string ReadFile(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) abort();
  FILE *f = OpenGzipReader(fd, path.c_str());
  std::string text = ReadAll(f);
  fclose(f);
  return text;
}

std::string SomeText(int lines, int seed) {
  std::string text;
  for (int i = 0; i < lines; i++)
    text += std::to_string(i * seed) + " " + std::to_string(i) + " -100 99.5 0 0 900 1000 overlap\n";
  return text;
}

TEST(GzipReader, GivesTheBytesOfEveryMemberFromFilesAndPipes) {
  TempDir dir;
  const std::string a = SomeText(50000, 7), b = SomeText(3, 11), c = SomeText(20000, 13);
  // Three members, one of them of no data at all, as concatenating tools write them.
  const std::string members = Gzip(a, dir) + Gzip("", dir) + Gzip(b, dir) + Gzip(c, dir);
  const std::string file = dir.Write("members.gz", members);
  EXPECT_EQ(ReadFile(file), a + b + c);
  EXPECT_EQ(ReadFile(dir.Write("empty-member.gz", Gzip("", dir))), "");
  EXPECT_EQ(ReadFile(dir.Write("bgzip-like.gz", WithExtraAndComment(a, dir) +
                                                    WithExtraAndComment(b, dir))),
            a + b);

  // Through a pipe, written in small pieces by another thread.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::thread writer([&] {
    for (size_t at = 0; at < members.size(); at += 1000) {
      size_t n = std::min<size_t>(1000, members.size() - at);
      if (write(p[1], members.data() + at, n) != static_cast<ssize_t>(n)) abort();
    }
    close(p[1]);
  });
  FILE *f = OpenGzipReader(p[0], "pipe");
  EXPECT_EQ(ReadAll(f), a + b + c);
  fclose(f);
  writer.join();
}

TEST(GzipReaderDeathTest, DamageIsAnErrorNamingTheFile) {
  TempDir dir;
  const std::string good = Gzip(SomeText(20000, 3), dir);
  std::string crc = good;
  crc[crc.size() - 6] ^= 0x55;  // in the member's CRC-32
  std::string length = good;
  length[length.size() - 2] ^= 0x01;  // in the member's length
  std::string middle = good;
  middle[middle.size() / 2] ^= 0xff;
  struct {
    const char *name;
    std::string data;
    const char *what;
  } cases[] = {
      {"truncated.gz", good.substr(0, good.size() - 12), "the data ends inside a member"},
      {"header-only.gz", good.substr(0, 10), "the data ends inside a member"},
      {"empty.gz", "", "the data ends inside a member"},
      {"crc.gz", crc, "damaged data: CRC-32 or length"},
      {"length.gz", length, "damaged data: CRC-32 or length"},
      {"middle.gz", middle, "damaged data"},
      {"garbage-after.gz", good + "garbage after the last member\n", "not gzip data"},
      {"not-gzip.gz", "plain text, not gzip\n", "not gzip data"},
  };
  for (const auto &c : cases) {
    std::string path = dir.Write(c.name, c.data);
    EXPECT_EXIT(ReadFile(path), ::testing::ExitedWithCode(1),
                std::string("^GetStreamIn/FATAL error: >ISA-L inflate< failed on file >.*") +
                    c.name + "< \\(" + c.what)
        << c.name;
  }
}

// A reader that stops early (as the overlap reader does at a malformed line) and
// exits: damage further on is found and given as the reason.
TEST(GzipReaderDeathTest, AtAnExitTheRestIsLookedAtForDamage) {
  TempDir dir;
  std::string data = Gzip(SomeText(20000, 5), dir);
  data[data.size() - 6] ^= 0x55;  // the CRC-32, checked only at the member's end
  std::string path = dir.Write("late.gz", data);
  EXPECT_EXIT(
      {
        int fd = open(path.c_str(), O_RDONLY);
        FILE *f = OpenGzipReader(fd, path.c_str());
        char buf[100];
        if (fread(buf, 1, sizeof buf, f) != sizeof buf) abort();
        exit(1);
      },
      ::testing::ExitedWithCode(1),
      "^Reason: >ISA-L inflate< failed on file >.*late.gz< \\(damaged data: CRC-32");
  // An intact file read in part leaves nothing to say.
  std::string intact = dir.Write("intact.gz", Gzip(SomeText(20000, 5), dir));
  EXPECT_EXIT(
      {
        int fd = open(intact.c_str(), O_RDONLY);
        FILE *f = OpenGzipReader(fd, intact.c_str());
        char buf[100];
        if (fread(buf, 1, sizeof buf, f) != sizeof buf) abort();
        fprintf(stderr, "stopped\n");
        exit(1);
      },
      ::testing::ExitedWithCode(1), "^stopped\n$");
}

// One thread reads while another ends the process (an allocation that failed in a
// worker while the reader inflates, say): the look at exit never inflates beside the
// reading thread, so the process ends with its status and message, not a signal.
TEST(GzipReaderDeathTest, AnExitWhileAnotherThreadReadsEndsWithItsStatus) {
  TempDir dir;
  const std::string path = dir.Write("big.gz", Gzip(SomeText(400000, 3), dir));
  for (int round = 0; round < 10; round++) {
    EXPECT_EXIT(
        {
          int fd = open(path.c_str(), O_RDONLY);
          FILE *f = OpenGzipReader(fd, path.c_str());
          GzipDeferFaults(f);
          std::thread([f]() {
            // Reads with pauses between them: the reader is mostly idle, and reads
            // again while the process ends.
            static char buf[1 << 16];
            while (fread(buf, 1, sizeof buf, f) > 0) usleep(200);
          }).detach();
          usleep(static_cast<useconds_t>(2000 + 1000 * round));
          fprintf(stderr, "ending\n");
          exit(7);
        },
        ::testing::ExitedWithCode(7), "^ending\n$");
  }
}

// A reader that reads ahead: damage fails the read in place of ending the process,
// the bytes before it are given, and the fault is reported when the reader asks for
// it (once: not again at the exit), or given as the reason of another exit; a
// stream read ahead of another fault is not looked at.
TEST(GzipReaderDeathTest, DeferredDamageWaitsForTheReader) {
  TempDir dir;
  const std::string text = SomeText(20000, 7);
  const std::string good = Gzip(text, dir);
  const std::string path = dir.Write("cut.gz", good.substr(0, good.size() / 2));
  auto open_deferred = [&]() {
    int fd = open(path.c_str(), O_RDONLY);
    FILE *f = OpenGzipReader(fd, path.c_str());
    GzipDeferFaults(f);
    return f;
  };
  EXPECT_EXIT(
      {
        FILE *f = open_deferred();
        const std::string got = ReadAll(f);
        if (!ferror(f) || got.empty() || text.compare(0, got.size(), got) != 0) abort();
        fprintf(stderr, "read %s\n", got.size() < text.size() ? "short" : "whole");
        GzipReportFault(f);
        exit(3);  // not reached: the fault ends the process
      },
      ::testing::ExitedWithCode(1),
      "^read short\nGetStreamIn/FATAL error: >ISA-L inflate< failed on file >.*cut.gz< \\(the data "
      "ends inside a member: the file is truncated\\)\n$");
  EXPECT_EXIT(
      {
        FILE *f = open_deferred();
        ReadAll(f);
        fprintf(stderr, "another fault\n");
        exit(1);
      },
      ::testing::ExitedWithCode(1),
      "^another fault\nReason: >ISA-L inflate< failed on file >.*cut.gz< \\(the data ends inside a member");
  EXPECT_EXIT(
      {
        FILE *f = open_deferred();
        char buf[100];
        if (fread(buf, 1, sizeof buf, f) != sizeof buf) abort();
        GzipLeaveAtExit(f);
        fprintf(stderr, "another fault\n");
        exit(1);
      },
      ::testing::ExitedWithCode(1), "^another fault\n$");
  // A whole stream has nothing waiting.
  EXPECT_EXIT(
      {
        int fd = open(dir.Write("whole.gz", good).c_str(), O_RDONLY);
        FILE *f = OpenGzipReader(fd, "whole.gz");
        GzipDeferFaults(f);
        if (ReadAll(f) != text || ferror(f)) abort();
        GzipReportFault(f);
        fprintf(stderr, "nothing waits\n");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^nothing waits\n$");
}

}  // namespace
