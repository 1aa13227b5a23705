// FASTA reading: the library loader with its sequences, and the filter's streaming
// scan that keeps identifiers and lengths only.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fasta_utils.h"
#include "test_files.h"

namespace {

const char kFasta[] =
    ">000000007 some words\n"
    "acgtn\n"
    "UVZ[`{~\n"
    ">12\tmore text\n"
    "ACGT\r\n"
    ">5\n"
    ">chr1\n"
    "\n"
    "GG\n"
    ">-3\n"
    "A\n"
    ">\n"
    "CC\n"
    ">last";

TEST(LoadFastafile, EachHeaderMakesItsOwnRecord) {
  TempDir dir;
  std::string path = dir.Write("r.fasta", kFasta);
  fastaseq_t *recs;
  long long count;
  testing::internal::CaptureStderr();
  LoadFastafile(&recs, path.c_str(), &count, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "7 sequences in file " + path + "\n");
  ASSERT_EQ(count, 7);
  struct {
    const char *name;
    const char *seq;
  } expected[] = {
      {"000000007", "ACGTN56:;@[^"},  // bytes above 'T' and up to 127 lowered by 32
      {"12\tmore", "ACGT\r"},         // a tab does not end the name; CR stays
      {"5", nullptr},                 // followed directly by a header: no sequence
      {"chr1", "GG"},
      {"-3", "A"},
      {"", "CC"},
      {"last", nullptr},
  };
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(recs[i].name, expected[i].name);
    if (expected[i].seq == nullptr)
      EXPECT_EQ(recs[i].seq, nullptr);
    else
      EXPECT_STREQ(recs[i].seq, expected[i].seq);
  }
  LoadFastafile(&recs, path.c_str(), &count, 0);
  EXPECT_STREQ(recs[0].seq, "acgtnUVZ[`{~");
}

TEST(LoadFastafile, ReadsCompressedAndEmptyFiles) {
  TempDir dir;
  std::string text = ">1\n" + std::string(250000, 'A') + "\n" + std::string(10, 'C') + "\n>2\nG\n";
  std::string path = dir.Name("r.fasta.gz");
  std::string plain = dir.Write("r.fasta", text);
  ASSERT_EQ(system(("gzip -c '" + plain + "' > '" + path + "'").c_str()), 0);
  fastaseq_t *recs;
  long long count;
  testing::internal::CaptureStderr();
  LoadFastafile(&recs, path.c_str(), &count, 1);
  std::string empty = dir.Write("empty.fasta", "");
  LoadFastafile(&recs, empty.c_str(), &count, 1);
  EXPECT_EQ(count, 0);
  LoadFastafile(&recs, path.c_str(), &count, 1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::string(recs[0].seq), std::string(250000, 'A') + std::string(10, 'C'));
  EXPECT_STREQ(recs[1].seq, "G");
}

TEST(DumpFastaFile, WritesRecordsOfAtLeastMinlen) {
  TempDir dir;
  char a[] = "ACGT", b[] = "AC";
  fastaseq_t recs[3] = {};
  snprintf(recs[0].name, sizeof recs[0].name, "1");
  recs[0].seq = a;
  snprintf(recs[1].name, sizeof recs[1].name, "2");
  recs[1].seq = b;
  snprintf(recs[2].name, sizeof recs[2].name, "3");  // no sequence: written as empty
  std::string out = dir.Name("o.fasta");
  DumpFastaFile(recs, out.c_str(), 3, 0);
  EXPECT_EQ(TempDir::Read(out), ">1\nACGT\n>2\nAC\n>3\n\n");
  DumpFastaFile(recs, out.c_str(), 3, 3);
  EXPECT_EQ(TempDir::Read(out), ">1\nACGT\n");
  DumpFastaFile(recs, out.c_str(), 3, 5);
  EXPECT_EQ(TempDir::Read(out), "");
}

TEST(ScanFastaReads, KeepsIdentifiersAndLengthsOnly) {
  TempDir dir;
  std::string path = dir.Write("r.fasta", kFasta);
  std::vector<fastaread_t> reads;
  testing::internal::CaptureStderr();
  ScanFastaReads(path.c_str(), &reads);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "7 sequences in file " + path + "\n");
  std::vector<std::pair<int, int>> got;
  for (const fastaread_t &r : reads) got.push_back({r.id, r.len});
  // Names that do not begin with a digit ("chr1", "-3", "", "last") give -1; the CR
  // of "ACGT\r" counts in the length.
  std::vector<std::pair<int, int>> expected = {{7, 12}, {12, 5}, {5, 0}, {-1, 2},
                                               {-1, 1}, {-1, 2}, {-1, 0}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(LargestReadId(reads), 12u);
  EXPECT_EQ(LargestReadId({}), 0u);
}

// An identifier that names two records: the warning names the identifier whose second
// record comes first in the file; identifiers that rise record by record, with or
// without unnumbered names among them, or that are unique in any order, warn of nothing.
TEST(WarnAboutFastaNames, NamesTheFirstRepeatedIdentifier) {
  const std::string warn = "Warning: read identifier ";
  const std::string tail = " names more than one record of the FASTA file >r.fasta<\n";
  struct testcase_t {
    std::vector<int32_t> ids;
    std::string want;
  };
  const testcase_t cases[] = {
      {{}, ""},
      {{0, 1, 2, 5, 9}, ""},
      {{-1, 3, -1, -1, 4, 7}, ""},
      {{9, 2, 5, 0}, ""},
      {{4, 4}, warn + "4" + tail},
      {{1, 2, 3, 2, 1}, warn + "2" + tail},  // 2 comes back before 1 does
      {{8, 3, 8, 3, 3}, warn + "8" + tail},
      {{0, 1, -1, 2, 1, 0}, warn + "1" + tail},
  };
  for (const testcase_t &c : cases) {
    std::vector<fastaread_t> reads;
    for (int32_t id : c.ids) reads.push_back({id, 10});
    testing::internal::CaptureStderr();
    WarnAboutFastaNames("r.fasta", reads, fastanotes_t());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want) << testing::PrintToString(c.ids);
  }
}

// Names numbered in batches: over many records, with names that come back within a
// batch and across batches, and a last header without its line feed, each record
// gets the number of its name's first appearance and its own length.
TEST(ScanFastaReads, ManyNamesNumberedByFirstAppearance) {
  TempDir dir;
  std::string text;
  std::map<std::string, int32_t> first;
  std::vector<std::pair<int32_t, int32_t>> want;
  for (int k = 0; k < 1000; k++) {
    const std::string name = "read/" + std::to_string((k * 37) % 301) + (k % 5 == 0 ? "/ccs" : "");
    const int32_t len = k % 7;
    text += ">" + name + (k % 3 == 0 ? " words\n" : "\n") + std::string(static_cast<size_t>(len), 'A') + "\n";
    const int32_t id = first.emplace(name, static_cast<int32_t>(first.size())).first->second;
    want.push_back({id, len});
  }
  text += ">read/1";  // no line feed
  want.push_back({first.emplace("read/1", static_cast<int32_t>(first.size())).first->second, 0});
  const std::string path = dir.Write("many.fasta", text);
  readnames_t names;
  std::vector<fastaread_t> reads;
  testing::internal::CaptureStderr();
  ScanFastaReads(path.c_str(), &reads, nullptr, 1, &names);
  testing::internal::GetCapturedStderr();
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const fastaread_t &r : reads) got.push_back({r.id, r.len});
  EXPECT_EQ(got, want);
  EXPECT_EQ(ReadNameCount(names), first.size());
}

TEST(FastaDeathTest, MalformedFilesNameTheFileAndLine) {
  TempDir dir;
  std::string before = dir.Write("b.fasta", "\nACGT\n>1\nA\n");
  std::string longname = dir.Write("l.fasta", ">1\nA\n>" + std::string(255, '9') + " x\nA\n");
  std::string okname = dir.Write("ok.fasta", ">" + std::string(253, '0') + "1\nA\n");
  std::string big = dir.Write("big.fasta", ">2147483647\nA\n>2147483648\nA\n");
  auto scan = [](const std::string &p) {
    std::vector<fastaread_t> reads;
    ScanFastaReads(p.c_str(), &reads);
  };
  auto load = [](const std::string &p) {
    fastaseq_t *recs;
    long long count;
    LoadFastafile(&recs, p.c_str(), &count, 1);
  };
  // By byte ranges of 3 bytes on 2 threads: the fault is in a later range, or the
  // ranges leave it to the scan in order; the message is the same.
  auto ranges = [](const std::string &p) {
    std::vector<fastaread_t> reads;
    ScanFastaReadsInRanges(p.c_str(), &reads, nullptr, 2, 3, 2);
  };
  const char *before_msg = "LoadFastafile/FATAL error: sequence text before the first header, line 2 of file >.*b.fasta<";
  const char *long_msg = "LoadFastafile/FATAL error: read identifier longer than 254 characters, line 3 of file >.*l.fasta<";
  EXPECT_EXIT(scan(before), ::testing::ExitedWithCode(1), before_msg);
  EXPECT_EXIT(load(before), ::testing::ExitedWithCode(1), before_msg);
  EXPECT_EXIT(scan(longname), ::testing::ExitedWithCode(1), long_msg);
  EXPECT_EXIT(load(longname), ::testing::ExitedWithCode(1), long_msg);
  EXPECT_EXIT(ranges(before), ::testing::ExitedWithCode(1), before_msg);
  EXPECT_EXIT(ranges(longname), ::testing::ExitedWithCode(1), long_msg);
  EXPECT_EXIT(scan(big), ::testing::ExitedWithCode(1),
              "read identifier 2147483648 is larger than 2147483647, line 3 of file");
  EXPECT_EXIT(ranges(big), ::testing::ExitedWithCode(1),
              "read identifier 2147483648 is larger than 2147483647, line 3 of file");
  // 254 characters fit, whatever their value (leading zeros).
  std::vector<fastaread_t> reads;
  testing::internal::CaptureStderr();
  ScanFastaReads(okname.c_str(), &reads);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].id, 1);
}

}  // namespace

// With a table of names, reads are numbered by their names in file order; a name
// ends at a space or a tab.
TEST(ScanFastaReads, NamesNumberedInFileOrder) {
  TempDir dir;
  std::string path = dir.Write("r.fasta",
                               ">m1/5/ccs some words\nACG\nT\n>000000012\tx\nAC\n>m1/5/ccs\nA\n"
                               ">early\nACGTA\n>\n");
  readnames_t names;
  AddReadName(&names, "early", 5);
  std::vector<fastaread_t> reads;
  testing::internal::CaptureStderr();
  ScanFastaReads(path.c_str(), &reads, nullptr, 1, &names);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "5 sequences in file " + path + "\n");
  ASSERT_EQ(reads.size(), 5u);
  const int32_t ids[] = {1, 2, 1, 0, 3}, lens[] = {4, 2, 1, 5, 0};
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(reads[i].id, ids[i]) << i;
    EXPECT_EQ(reads[i].len, lens[i]) << i;
  }
  EXPECT_EQ(FindReadName(names, "000000012", 9), 2);
  EXPECT_EQ(FindReadName(names, "", 0), 3);
  // Many threads asked for: still in file order.
  readnames_t again;
  std::vector<fastaread_t> ranged;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ScanFastaReadsInRanges(path.c_str(), &ranged, nullptr, 2, 4, 3, &again));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(ranged.size(), 5u);
  EXPECT_EQ(ranged[0].id, 0);
  EXPECT_EQ(ranged[3].id, 2);
}
