// The FASTA scan (ScanFastaReads, in order, and by byte ranges on threads) against
// a line-by-line reading of the same file: one record per header, its identifier the
// leading decimal number of the name (the header text after '>' up to the first
// blank), its length the bytes of the sequence lines that follow. A file it must
// refuse ends the process with status 1 and one message naming the fault, the line and
// the file. A file that begins with a compression format's magic number is an archive:
// whole, it reads as its text; damaged, it is refused.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fasta_utils.h"
#include "general/compression.h"
#include "harness.h"

namespace {

const char *const kOp = "LoadFastafile/FATAL error: ";

struct expected_t {
  std::vector<fastaread_t> reads;
  long long bad_line;  // 0 when the file is accepted
  std::string fault;   // what the message must say
};

expected_t Reference(const std::string &text) {
  expected_t e;
  e.bad_line = 0;
  long long lineno = 0;
  int64_t len = 0;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    lineno++;
    if (line.empty()) continue;
    if (line[0] == '>') {
      size_t space = line.find(' ');
      std::string name = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
      if (name.size() > 254) {
        e.bad_line = lineno;
        e.fault = "read identifier longer than 254 characters";
        return e;
      }
      size_t digits = 0;
      while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') digits++;
      int32_t id = -1;
      if (digits > 0) {
        size_t lead = 0;
        while (lead + 1 < digits && name[lead] == '0') lead++;
        std::string number = name.substr(lead, digits - lead);
        if (number.size() > 10 || std::stoll(number) > INT32_MAX) {
          e.bad_line = lineno;
          e.fault = "is larger than 2147483647";
          return e;
        }
        id = static_cast<int32_t>(std::stoll(number));
      }
      e.reads.push_back({id, 0});
      len = 0;
    } else {
      if (e.reads.empty()) {
        e.bad_line = lineno;
        e.fault = "sequence text before the first header";
        return e;
      }
      len += static_cast<int64_t>(line.size());
      e.reads.back().len = static_cast<int32_t>(len);
    }
  }
  return e;
}

std::string Describe(const std::vector<fastaread_t> &reads) {
  std::string s;
  for (const fastaread_t &r : reads) s += "{" + std::to_string(r.id) + "," + std::to_string(r.len) + "}";
  return s;
}

// What the scan of `path` did (in order, or by ranges) against what the reference
// reading of `text` (the file's text, decompressed when it is an archive) expects.
void Check(const std::string &input, const std::string &path, const std::string &text,
           const fuzz::outcome_t &got, const std::string &reads) {
  expected_t want = Reference(text);
  if (want.bad_line == 0) {
    if (got.exited)
      fuzz::Fail(input + "refused (status " + std::to_string(got.status) + "): " + got.err);
    if (reads != Describe(want.reads))
      fuzz::Fail(input + "scan      " + reads + "\nreference " + Describe(want.reads));
    std::string count = std::to_string(want.reads.size()) + " sequences in file " + path + "\n";
    if (got.err != count) fuzz::Fail(input + "expected the line >" + count + "<, got >" + got.err + "<");
    return;
  }
  if (!got.exited) fuzz::Fail(input + "accepted; reference: " + want.fault + " at line " + std::to_string(want.bad_line));
  std::string located = "line " + std::to_string(want.bad_line) + " of file >" + path + "<";
  if (got.status != 1 || got.err.compare(0, strlen(kOp), kOp) != 0 ||
      got.err.find(located) == std::string::npos || got.err.find(want.fault) == std::string::npos ||
      got.err.find('\n') != got.err.size() - 1)
    fuzz::Fail(input + "status " + std::to_string(got.status) + ", message >" + got.err +
               "<; expected status 1 and one line saying \"" + want.fault + "\" at " + located);
}

// The scan of an archive, by its first bytes, through its decompressor (in a child
// process, which keeps the program and its records): a damaged one is refused, never
// read as far as it goes; a whole one reads as its text. `ranges` scans as the
// threads would (an archive is read in order all the same).
void CheckArchive(const std::string &input, const std::string &path, int kind, bool ranges) {
  std::string plain, reads;
  const bool whole = fuzz::ReferenceDecompress(kind, path, &plain);
  fuzz::outcome_t got = fuzz::RunInChild(
      [&] {
        std::vector<fastaread_t> scanned;
        if (ranges)
          ScanFastaReadsInRanges(path.c_str(), &scanned, nullptr, 2, 1, 1);
        else
          ScanFastaReads(path.c_str(), &scanned);
        return Describe(scanned);
      },
      &reads);
  const std::string how = ranges ? "by ranges: " : "in order: ";
  bool announced;
  got.err = fuzz::WithoutDecompressorNote(got.err, path, &announced);
  if (!announced) fuzz::Fail(input + how + "read without announcing its decompressor: >" + got.err + "<");
  if (whole) {
    Check(input + how + "decompressed >" + fuzz::Show(plain) + "<\n", path, plain, got, reads);
  } else if (!DamagedArchiveRefused(got, path, plain)) {
    fuzz::Fail(input + how + "a damaged archive: " +
               (got.exited ? "status " + std::to_string(got.status) : std::string("accepted")) +
               ", message >" + got.err + "<; expected status 1 and a message naming the file " +
                 "(the decompressor's failure when it gave no text)");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::WriteScratchFile("reads.fasta", data, size);
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string input = "input >" + fuzz::Show(text) + "<\n";
  const int kind = CompressionOfBytes(data, size);
  if (kind != COMP_PLAIN) {
    CheckArchive(input, path, kind, false);
    CheckArchive(input, path, kind, true);
    return 0;
  }
  std::vector<fastaread_t> reads;
  fuzz::outcome_t got = fuzz::Run([&] { ScanFastaReads(path.c_str(), &reads); });
  fuzz::ReleaseAfterExit({reads.data()});
  // The same file by byte ranges on 2 threads, cut where its size says: the same
  // reads, the same count line, the same message.
  std::vector<fastaread_t> ranged;
  const uint64_t range = 1 + size % 13;
  const size_t chunk = 1 + size % 7;
  fuzz::outcome_t by_ranges = fuzz::Run(
      [&] { ScanFastaReadsInRanges(path.c_str(), &ranged, nullptr, 2, range, chunk); });
  fuzz::ReleaseAfterExit({ranged.data()});
  if (by_ranges.exited != got.exited || by_ranges.status != got.status ||
      by_ranges.err != got.err || (!got.exited && Describe(ranged) != Describe(reads)))
    fuzz::Fail(input + "by ranges of " + std::to_string(range) + " bytes: " + Describe(ranged) +
               " >" + by_ranges.err + "<\nin order: " + Describe(reads) + " >" + got.err + "<");
  Check(input, path, text, got, Describe(reads));
  return 0;
}
