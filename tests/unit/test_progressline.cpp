#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "general/linereader.h"
#include "general/progressline.h"
#include "general/streams.h"
#include "gzipreader.h"
#include "test_files.h"

namespace {

// A fake terminal (a file read back after the fact) and a fake clock.
double g_now = 0;
int g_clock_reads = 0;
double FakeClock(void) {
  g_clock_reads++;
  return g_now;
}

const std::string kErase = "\r\033[K";
std::string Drawn(const std::string &text) { return "\r" + text + "\033[K"; }

struct FakeTerminal {
  TempDir dir;
  std::string path = dir.Name("tty");
  int fd;
  explicit FakeTerminal(int columns = 200) {
    fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
    g_now = 100.0;
    g_clock_reads = 0;
    ProgressAttach(fd, columns, FakeClock);
  }
  ~FakeTerminal() {
    ProgressAttach(-1, 0, nullptr);
    close(fd);
  }
  std::string Screen() const { return TempDir::Read(path); }
};

TEST(ProgressLine, StartDrawsAtOnceStopErases) {
  FakeTerminal tty;
  ProgressStart("LoadOverlaps", 1000);
  EXPECT_EQ(tty.Screen(), Drawn("LoadOverlaps: 0.0%  0:00:00"));
  ProgressStop();
  EXPECT_EQ(tty.Screen(), Drawn("LoadOverlaps: 0.0%  0:00:00") + kErase);
  // Stopped: nothing more is drawn or erased.
  ProgressUpdate(1 << 20, 1 << 20);
  ProgressStop();
  ProgressErase();
  EXPECT_EQ(tty.Screen(), Drawn("LoadOverlaps: 0.0%  0:00:00") + kErase);
}

TEST(ProgressLine, FieldsOfTheLine) {
  struct Case {
    uint64_t total, bytes, lines;
    double elapsed;
    const char *text;
  };
  const Case cases[] = {
      {1000000, 427000, 0, 7, "P: 42.7%  0:00:07"},  // no line counted yet
      {0, 5000000, 3000000, 2, "P: 3.00M lines  1.50M lines/s  0:00:02"},  // size unknown
      {1000000, 1000000, 12345, 3725, "P: 100.0%  12.3k lines  3 lines/s  1:02:05"},
      {100000, 200000, 10, 1, "P: 100.0%  10 lines  10 lines/s  0:00:01"},  // capped
      {1 << 20, 1 << 19, 2500000000ull, 1, "P: 50.0%  2.50G lines  2.50G lines/s  0:00:01"},
  };
  for (const Case &c : cases) {
    FakeTerminal tty;
    ProgressStart("P", c.total);
    g_now += c.elapsed;
    ProgressUpdate(c.bytes, c.lines);
    std::string first = Drawn(std::string("P: ") + (c.total ? "0.0%  " : "") + "0:00:00");
    std::string screen = tty.Screen();
    ASSERT_EQ(screen.substr(0, first.size()), first);
    EXPECT_EQ(screen.substr(first.size()), Drawn(c.text)) << c.text;
    ProgressStop();
  }
}

TEST(ProgressLine, RedrawsAtMostFourTimesASecond) {
  FakeTerminal tty;
  ProgressStart("pass", 0);
  int draws = 1;
  std::string screen = tty.Screen();
  size_t seen = screen.size();
  // 100 updates 10 ms apart, each well past the clock threshold: one second.
  for (int i = 1; i <= 100; i++) {
    g_now += 0.01;
    ProgressUpdate(static_cast<uint64_t>(i) << 20, static_cast<uint64_t>(i) * 10000);
    screen = tty.Screen();
    if (screen.size() != seen) draws++;
    seen = screen.size();
  }
  EXPECT_GE(draws, 4);
  EXPECT_LE(draws, 5);  // the start plus one per quarter second
  ProgressStop();
}

TEST(ProgressLine, ReadsTheClockOnlyWhenTheCountsHaveMoved) {
  FakeTerminal tty;
  ProgressStart("pass", 1 << 30);
  int after_start = g_clock_reads;
  for (uint64_t line = 1; line < 4096; line++) ProgressUpdate(line * 10, line);
  EXPECT_EQ(g_clock_reads, after_start);  // 4095 lines, 40950 bytes: no reading
  ProgressUpdate(40960, 4096);
  EXPECT_EQ(g_clock_reads, after_start + 1);
  ProgressUpdate(40960 + 65536, 4097);  // 64 KiB more
  EXPECT_EQ(g_clock_reads, after_start + 2);
  ProgressStop();
}

TEST(ProgressLine, CutToTheTerminalWidth) {
  FakeTerminal tty(12);
  ProgressStart("a-long-pass-name", 0);
  EXPECT_EQ(tty.Screen(), Drawn("a-long-pass"));  // 11 columns: one stays free
  ProgressStop();
}

TEST(ProgressLine, OffWritesNothing) {
  ProgressAttach(-1, 0, nullptr);
  testing::internal::CaptureStderr();
  ProgressStart("pass", 100);
  ProgressUpdate(1 << 30, 1 << 30);
  ProgressErase();
  ProgressStop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The erasing stream: the status line is erased before anything written through it,
// and comes back after a complete line once a quarter second has passed.
TEST(ProgressLine, StreamErasesBeforeEveryWrite) {
  FakeTerminal tty;
  FILE *err = ProgressErasingStream(tty.fd);
  ASSERT_NE(err, nullptr);
  setvbuf(err, nullptr, _IONBF, 0);
  ProgressStart("pass", 0);
  std::string expect = Drawn("pass: 0:00:00");
  fputs("DATE step: 20260101 00:00:00\n", err);  // drawn just now: not redrawn yet
  expect += kErase + "DATE step: 20260101 00:00:00\n";
  EXPECT_EQ(tty.Screen(), expect);
  g_now += 0.3;
  fputs("# count: 3\n", err);  // no line on screen: nothing to erase; then redrawn
  expect += "# count: 3\n" + Drawn("pass: 0:00:00");
  EXPECT_EQ(tty.Screen(), expect);
  fputs("FATAL error\n", err);
  expect += kErase + "FATAL error\n";
  EXPECT_EQ(tty.Screen(), expect);
  ProgressStop();  // nothing on screen: nothing written
  EXPECT_EQ(tty.Screen(), expect);
  fclose(err);
}

TEST(ProgressLine, HalfWrittenLineIsNeverDrawnOver) {
  FakeTerminal tty;
  FILE *err = ProgressErasingStream(tty.fd);
  setvbuf(err, nullptr, _IONBF, 0);
  ProgressStart("pass", 0);
  fputs("partial", err);
  std::string expect = Drawn("pass: 0:00:00") + kErase + "partial";
  g_now += 1;
  ProgressUpdate(1 << 20, 1 << 20);
  EXPECT_EQ(tty.Screen(), expect);
  fputs(" line\n", err);  // the line ends: the status line comes back
  expect += " line\n" + Drawn("pass: 1.05M lines  1.05M lines/s  0:00:01");
  EXPECT_EQ(tty.Screen(), expect);
  ProgressStop();
  fclose(err);
}

// The line reader shows its reading: percent of a regular file, lines read.
TEST(ProgressLine, LineReaderShowsItsPass) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 300000; i++) text += "0123456789\n";  // 3.3 MB, 4 reads of 1 MiB
  std::string path = dir.Write("in.txt", text);
  FakeTerminal tty;
  FILE *in = fopen(path.c_str(), "r");
  linereader_t r;
  LineReaderInit(&r, in, "ReadIt", path.c_str(), 0);
  const char *line;
  size_t len;
  long long n = 0;
  while (LineReaderNext(&r, &line, &len) == LINE_OK) {
    n++;
    g_now += 1e-5;  // 3 s over the whole file
  }
  LineReaderDone(&r);
  fclose(in);
  EXPECT_EQ(n, 300000);
  std::string screen = tty.Screen();
  EXPECT_EQ(screen.substr(0, Drawn("ReadIt: 0.0%  0:00:00").size()),
            Drawn("ReadIt: 0.0%  0:00:00"));
  // The second read of 1 MiB, after the 95325 lines of the first.
  EXPECT_NE(screen.find(Drawn("ReadIt: 63.5%  95.3k lines  100.0k lines/s  0:00:00")),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.substr(screen.size() - kErase.size()), kErase);
}

}  // namespace

namespace {

// The percents drawn on the fake terminal, in order.
std::vector<double> DrawnPercents(const std::string &screen, const std::string &label) {
  std::vector<double> out;
  const std::string head = "\r" + label + ": ";
  for (size_t at = screen.find(head); at != std::string::npos; at = screen.find(head, at + 1)) {
    const char *p = screen.c_str() + at + head.size();
    char *end;
    const double v = strtod(p, &end);
    if (end != p && *end == '%') out.push_back(v);
  }
  return out;
}

// Reads a gzip file of 3.3 MB (about 1.5 MB compressed) through the line reader, the
// fake clock moving on with each line; returns the percents drawn.
std::vector<double> ReadCompressed(const TempDir &dir) {
  std::string text;
  unsigned v = 12345;
  for (int i = 0; i < 300000; i++) {
    v = v * 1103515245u + 12345u;
    text += std::to_string(1000000000u + v % 1000000000u) + "\n";
  }
  const std::string plain = dir.Write("in.txt", text);
  EXPECT_EQ(system(("gzip -1 '" + plain + "'").c_str()), 0);
  const std::string path = plain + ".gz";
  FakeTerminal tty;
  FILE *in = GetStreamIn(path.c_str());
  linereader_t r;
  LineReaderInit(&r, in, "ReadIt", path.c_str(), 0);
  const char *line;
  size_t len;
  long long n = 0;
  while (LineReaderNext(&r, &line, &len) == LINE_OK) {
    n++;
    g_now += 1e-5;
  }
  LineReaderDone(&r);
  CloseStream(path.c_str(), in);
  EXPECT_EQ(n, 300000);
  return DrawnPercents(tty.Screen(), "ReadIt");
}

}  // namespace

// Compressed input: the percent is of the compressed file, read by the decompressor
// (a program, or the reader in process); never stuck at 0.
TEST(ProgressLine, LineReaderOfACompressedFileShowsThePercentOfItsCompressedBytes) {
  for (bool inprocess : {false, true}) {
    SCOPED_TRACE(inprocess ? "in process" : "program");
    static const gzipopener_t kReader = {OpenGzipReader, "libisal"};
    StreamSetGzipReader(inprocess ? &kReader : nullptr);
    TempDir dir;
    const std::vector<double> percents = ReadCompressed(dir);
    StreamSetGzipReader(nullptr);
    ASSERT_GE(percents.size(), 2u);
    EXPECT_EQ(percents.front(), 0.0);
    double last = 0;
    for (double p : percents) {
      EXPECT_GE(p, last);
      EXPECT_LE(p, 100.0);
      last = p;
    }
    EXPECT_GT(last, 0.0);
  }
}
