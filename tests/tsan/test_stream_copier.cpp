// Inputs that can be read only once (pipes, FIFOs, standard input) go through the
// stream layer's copy thread: their first bytes are peeked to find a compression
// format, and an input declared to be read again is copied while it is first read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../unit/test_files.h"
#include "general/streams.h"
#include "general/tempfiles.h"

namespace {

std::string Text() {
  std::string text;
  for (int i = 0; i < 30000; i++) text += "000000001 00000000" + std::to_string(i % 10) + " overlap " + std::to_string(i) + "\n";
  return text;
}

std::string ReadAll(const std::string &name) {
  FILE *in = GetStreamIn(name.c_str());
  std::string text;
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  CloseStream(name.c_str(), in);
  return text;
}

// The bytes of `file`, through a fresh pipe: the read end's name (/dev/fd/N) and the
// feeding thread.
struct pipefeed_t {
  int fds[2];
  std::thread feeder;
  std::string name;
  explicit pipefeed_t(const std::string &bytes) {
    if (pipe2(fds, O_CLOEXEC) != 0) abort();
    name = "/dev/fd/" + std::to_string(fds[0]);
    int out = fds[1];
    feeder = std::thread([out, bytes]() {
      size_t at = 0;
      while (at < bytes.size()) {
        ssize_t w = write(out, bytes.data() + at, bytes.size() - at);
        if (w <= 0) break;
        at += static_cast<size_t>(w);
      }
      close(out);
    });
  }
  ~pipefeed_t() {
    feeder.join();
    close(fds[0]);
  }
};

TEST(StreamCopier, PipesAreReadWholeAndTheirFormatFoundByMagicNumber) {
  TempDir dir;
  const std::string text = Text();
  dir.Write("plain", text);
  for (const char *cmd : {"gzip -c", "bzip2 -c", "xz -c", "zstd -q -c", "cat"}) {
    std::string sh = std::string(cmd) + " < '" + dir.Name("plain") + "' > '" + dir.Name("packed") + "'";
    ASSERT_EQ(system(sh.c_str()), 0);
    pipefeed_t feed(TempDir::Read(dir.Name("packed")));
    EXPECT_EQ(ReadAll(feed.name), text) << cmd;
  }
  // A pipe shorter than a magic number, and an empty one.
  for (const std::string &tiny : {std::string("ab\n"), std::string()}) {
    pipefeed_t feed(tiny);
    EXPECT_EQ(ReadAll(feed.name), tiny);
  }
}

TEST(StreamCopier, AnInputReadAgainIsCopiedOnceAndTheCopyServesLaterReadings) {
  TempDir dir;
  const std::string text = Text();
  std::string gz = dir.Write("plain", text);
  ASSERT_EQ(system(("gzip -c < '" + gz + "' > '" + dir.Name("packed.gz") + "'").c_str()), 0);
  TempDir spool;
  pipefeed_t feed(TempDir::Read(dir.Name("packed.gz")));
  StreamInputReadAgain(feed.name.c_str(), spool.path.c_str());
  ::testing::internal::CaptureStderr();
  // The first reader stops after one block: the copy still gets every byte.
  FILE *in = GetStreamIn(feed.name.c_str());
  char buf[100];
  ASSERT_EQ(fread(buf, 1, sizeof buf, in), sizeof buf);
  CloseStream(feed.name.c_str(), in);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Note: copying " + feed.name + ", which can be read only once, to " + spool.path +
                     "/input.ovsift-tmp-"),
            std::string::npos)
      << err;
  EXPECT_EQ(CountEntries(spool.path), 1);
  EXPECT_EQ(ReadAll(feed.name), text);
  EXPECT_EQ(ReadAll(feed.name), text);
  RemoveAllTempFiles();
  EXPECT_EQ(CountEntries(spool.path), 0);
}

TEST(StreamCopier, StandardInputAndFifos) {
  TempDir dir;
  const std::string text = Text();
  // "-" is standard input, copied for later readings like any pipe.
  {
    pipefeed_t feed(text);
    int saved = dup(0);
    ASSERT_EQ(dup2(feed.fds[0], 0), 0);
    StreamInputReadAgain("-", dir.path.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadAll("-"), text);
    ::testing::internal::GetCapturedStderr();
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(ReadAll("-"), text);
  }
  // A FIFO opened before its writer comes.
  std::string fifo = dir.Name("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(StreamIsReadOnce(fifo.c_str()));
  EXPECT_TRUE(StreamIsReadOnce("-"));
  EXPECT_FALSE(StreamIsReadOnce(dir.Write("regular", "x").c_str()));
  EXPECT_FALSE(StreamIsReadOnce(dir.Name("missing").c_str()));
  std::thread writer([&]() {
    FILE *f = fopen(fifo.c_str(), "w");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  });
  EXPECT_EQ(ReadAll(fifo), text);
  writer.join();
  RemoveAllTempFiles();
}

}  // namespace
