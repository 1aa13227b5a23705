// The FASTA scan by byte ranges, side by side, against the scan in order: the same
// reads, lengths, notes and count line for any number of threads, any size of range
// and of the pieces read, wherever the ranges cut headers, long sequence lines and
// blank lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fasta_utils.h"
#include "../unit/test_files.h"

namespace {

struct scanned_t {
  std::vector<std::pair<int, int>> reads;
  long long unnumbered;
  std::string first_unnumbered;
  long long first_unnumbered_line;
  std::string err;
  bool ranged;
};

scanned_t Scan(const std::string &path, int threads, uint64_t rangebytes, size_t chunkbytes) {
  std::vector<fastaread_t> reads;
  fastanotes_t notes;
  testing::internal::CaptureStderr();
  scanned_t s;
  s.ranged = ScanFastaReadsInRanges(path.c_str(), &reads, &notes, threads, rangebytes, chunkbytes);
  s.err = testing::internal::GetCapturedStderr();
  for (const fastaread_t &r : reads) s.reads.push_back({r.id, r.len});
  s.unnumbered = notes.unnumbered;
  s.first_unnumbered = notes.first_unnumbered;
  s.first_unnumbered_line = notes.first_unnumbered_line;
  return s;
}

// Records with every kind of name, sequence lines of 0 to 3 ranges' length, blank
// lines, CRLF line ends, headers without sequence, and sometimes no last line feed.
std::string RandomFasta(std::mt19937 &rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char *names[] = {"12", "007", "4 with words", "chr1", "", "-3", "99x", "5\r", "2147483647"};
  std::string text;
  const int records = 1 + pick(12);
  for (int r = 0; r < records; r++) {
    text += ">";
    text += names[pick(9)];
    if (pick(4) == 0) text += " comment text";
    text += "\n";
    const int lines = pick(4);
    for (int l = 0; l < lines; l++) {
      if (pick(5) == 0) text += "\n";  // a blank line
      text += std::string(static_cast<size_t>(1 + pick(pick(3) == 0 ? 60 : 8)), "ACGT"[pick(4)]);
      text += pick(6) == 0 ? "\r\n" : "\n";
    }
  }
  if (pick(3) == 0 && text.size() > 1) text.pop_back();  // no last line feed
  if (pick(8) == 0) text += ">7";                        // a last header without line feed
  return text;
}

TEST(FastaRanges, GiveWhatTheScanInOrderGives) {
  TempDir dir;
  std::vector<std::string> texts = {
      ">7 x\nACGT\nAC\n\n>12\nACGTA\n>5\n>chr1\nAC\n>-3\nA\n>\nAC\n>last\n",
      ">1\n" + std::string(200, 'A') + "\n>2\n" + std::string(3, 'C') + "\n",  // a line over many ranges
      ">1\nA\n>2",                                                             // ends in a header
      ">1\n\n\n\n\nAC\n\n\n>2\nA\r\n",
      "\n\n>1 a b c\nAAAA\n",  // blank lines first
  };
  std::mt19937 rng(20261215);
  for (int i = 0; i < 40; i++) texts.push_back(RandomFasta(rng));
  int n = 0;
  for (const std::string &text : texts) {
    const std::string path = dir.Write("r" + std::to_string(n++) + ".fasta", text);
    const scanned_t want = Scan(path, 1, 0, 1 << 20);
    ASSERT_FALSE(want.ranged);
    for (int threads : {2, 3}) {
      for (uint64_t range : {1, 3, 16, 64}) {
        for (size_t chunk : {1, 5, 4096}) {
          const scanned_t got = Scan(path, threads, range, chunk);
          const std::string where = "text >" + text + "< threads " + std::to_string(threads) +
                                    " range " + std::to_string(range) + " chunk " +
                                    std::to_string(chunk);
          ASSERT_EQ(got.reads, want.reads) << where;
          ASSERT_EQ(got.unnumbered, want.unnumbered) << where;
          ASSERT_EQ(got.first_unnumbered, want.first_unnumbered) << where;
          ASSERT_EQ(got.first_unnumbered_line, want.first_unnumbered_line) << where;
          ASSERT_EQ(got.err, want.err) << where;
          // Read by ranges whenever the file has more than one.
          ASSERT_EQ(got.ranged, text.size() > range) << where;
        }
      }
    }
  }
}

}  // namespace
