// FASTQ reads: names, lengths, numbering, and the located faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fastq.h"
#include "test_files.h"

namespace {

// Turns the reads into one string, so a single comparison checks their number, their order, and
// each identifier and length; two reads might give "{7,8}{12,3}", and no reads give an empty
// string.
std::string Describe(const std::vector<fastaread_t> &reads) {
  std::string s;
  for (const fastaread_t &r : reads) s += "{" + std::to_string(r.id) + "," + std::to_string(r.len) + "}";
  return s;
}

// Quality has to be taken by length here, not by first character: the first record has 4 + 4 = 8
// bases, so "@@@@" and "++++" together are its 8 quality characters, neither a new header nor a
// separator.
const char kFastq[] =
    "@000000007 ccs length=8\n"
    "ACGT\n"
    "ACGT\n"
    "+000000007\n"
    "@@@@\n"  // a quality line may begin with '@'
    "++++\n"  // or with '+'
    "\n"
    "@12\tmore\n"  // a tab ends the name
    "ACG\n"
    "+\n"
    "III\n"
    "@chr1\n"
    "+\n"  // an empty sequence, its empty quality line left out
    "@5\n"
    "\n"
    "+\n"
    "\n"  // the same with the empty quality line
    "@000000012\n"
    "A\n"
    "+\n"
    "I";  // no final line feed

TEST(ScanFastqReads, IdentifiersLengthsAndTheCountLine) {
  TempDir dir;
  std::string path = dir.Write("r.fastq", kFastq);
  std::vector<fastaread_t> reads;
  fastanotes_t notes;
  testing::internal::CaptureStderr();
  ScanFastqReads(path.c_str(), &reads, &notes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "5 sequences in file " + path + "\n");
  // Without a name table a name is read as a number: "000000007" gives 7, "12" and "000000012"
  // both give 12, and "chr1", which has no number, gives -1.
  EXPECT_EQ(Describe(reads), "{7,8}{12,3}{-1,0}{5,0}{12,1}");
  EXPECT_EQ(notes.unnumbered, 1);
  EXPECT_EQ(notes.first_unnumbered, "chr1");
  EXPECT_EQ(notes.first_unnumbered_line, 12);
}

// With a name table: reads numbered in file order by their names as text; a name
// seen before keeps its number; names already in the table keep theirs.
TEST(ScanFastqReads, NamesNumberedInFileOrder) {
  TempDir dir;
  std::string path = dir.Write("r.fastq",
                               "@m1/5/ccs x\nAC\n+\nII\n@000000012\nACG\n+\nIII\n@m1/5/ccs\nA\n+\nI\n"
                               "@early\nACGTA\n+\nIIIII\n");
  readnames_t names;
  // Entered before the scan, "early" holds number 0, so the file's new names start at 1 although
  // "early" is its last record.
  AddReadName(&names, "early", 5);
  std::vector<fastaread_t> reads;
  testing::internal::CaptureStderr();
  ScanFastqReads(path.c_str(), &reads, nullptr, &names);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Describe(reads), "{1,2}{2,3}{1,1}{0,5}");
  EXPECT_EQ(ReadNameCount(names), 3u);
  // The name is matched as text, leading zeros included.
  EXPECT_EQ(FindReadName(names, "000000012", 9), 2);
}

TEST(ScanFastqReads, CompressedFile) {
  TempDir dir;
  std::string plain = dir.Write("r.fastq", kFastq);
  // The -k option keeps the plain file and puts the compressed one beside it with ".gz" added.
  ASSERT_EQ(system(("gzip -k '" + plain + "'").c_str()), 0);
  std::vector<fastaread_t> reads;
  testing::internal::CaptureStderr();
  ScanFastqReads((plain + ".gz").c_str(), &reads);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Describe(reads), "{7,8}{12,3}{-1,0}{5,0}{12,1}");
}

TEST(FastqDeathTest, MalformedRecordsNameTheFaultTheLineAndTheFile) {
  struct {
    const char *text;
    const char *message;  // a regular expression
  } cases[] = {
      {">1\nACGT\n", "expected a FASTQ header line beginning with '@', line 1 of file"},
      {"@1\nA\n+\nI\nACGT\n", "expected a FASTQ header line beginning with '@', line 5 of file"},
      {"@1\nACGT\n+\nIII\nII\n", "quality longer than the sequence of 4 bases of the record of line 1, line 5 of file"},
      {"@1\nACGT\n+\nIIIII\n", "quality longer than the sequence of 4 bases of the record of line 1, line 4 of file"},
      {"@1\nA\n+\nI\n@2\nACGT\n+\nII\n", "quality shorter than the sequence \\(2 of 4 characters\\), line 5 of file"},
      {"@1\nA\n+\nI\n\n@2\nACGT\n", "FASTQ record without its '\\+' line, line 6 of file"},
      {"@1\nACGT\n+\n", "quality shorter than the sequence \\(0 of 4 characters\\), line 1 of file"},
      {"@99999999999\nA\n+\nI\n", "read identifier 99999999999 is larger than 2147483647, line 1 of file"},
      {"@2147483648 x\nA\n+\nI\n", "read identifier 2147483648 is larger than 2147483647, line 1 of file"},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = dir.Write("bad.fastq", c.text);
    std::vector<fastaread_t> reads;
    // The scan runs in a child process, so its exit leaves this loop running. The pattern is
    // anchored at both ends: the message must be all that the scan writes to stderr.
    EXPECT_EXIT(ScanFastqReads(path.c_str(), &reads), ::testing::ExitedWithCode(1),
                std::string("^LoadFastqfile/FATAL error: ") + c.message + " >" + path + "<\n$");
  }
  // Names are at most 254 characters; 254 is accepted.
  std::string ok = "@" + std::string(254, 'n') + "\nA\n+\nI\n";
  std::string path = dir.Write("ok.fastq", ok);
  std::vector<fastaread_t> reads;
  readnames_t names;
  testing::internal::CaptureStderr();
  ScanFastqReads(path.c_str(), &reads, nullptr, &names);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(reads.size(), 1u);
  // The " x" after the space is not part of the name, so the 255 characters alone pass the limit.
  path = dir.Write("long.fastq", "@" + std::string(255, 'n') + " x\nA\n+\nI\n");
  EXPECT_EXIT(ScanFastqReads(path.c_str(), &reads, nullptr, &names), ::testing::ExitedWithCode(1),
              "read identifier longer than 254 characters, line 1 of file");
}

}  // namespace
