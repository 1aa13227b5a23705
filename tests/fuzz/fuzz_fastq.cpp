// The FASTQ scan (ScanFastqReads, with identifiers from the names' leading numbers
// and with a table of names) against a plain reading of the file, record by record:
// a header line "@name ...", sequence lines up to a line beginning with '+', then
// quality lines until they hold as many characters as the sequence; blank lines
// between records. A file it must refuse ends the process with status 1 and one
// message naming the fault, the line and the file.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fastq.h"
#include "general/compression.h"
#include "harness.h"

namespace {

const char *const kOp = "LoadFastqfile/FATAL error: ";

struct expected_t {
  std::vector<fastaread_t> reads;  // identifiers from the names' numbers
  std::vector<std::string> names;
  std::string message;             // empty when the file is accepted
};

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// `numbers`: identifiers from the names' leading numbers (which must fit 31 bits);
// otherwise names are only text.
expected_t Reference(const std::string &text, const std::string &path, bool numbers) {
  expected_t e;
  std::vector<std::string> lines = Lines(text);
  auto fault = [&](size_t line, const std::string &what) {
    e.message = kOp + what + ", line " + std::to_string(line) + " of file >" + path + "<\n";
    return e;
  };
  size_t i = 0;
  const size_t n = lines.size();
  while (i < n) {
    if (lines[i].empty()) {
      i++;
      continue;
    }
    if (lines[i][0] != '@') return fault(i + 1, "expected a FASTQ header line beginning with '@'");
    const size_t stop = lines[i].find_first_of(" \t", 1);
    std::string name = lines[i].substr(1, stop == std::string::npos ? std::string::npos : stop - 1);
    if (name.size() > 254) return fault(i + 1, "read identifier longer than 254 characters");
    int32_t id = -1;
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') digits++;
    if (numbers && digits > 0) {
      std::string number = name.substr(0, digits);
      size_t lead = number.find_first_not_of('0');
      number = lead == std::string::npos ? "0" : number.substr(lead);
      if (number.size() > 10 || std::stoll(number) > INT32_MAX)
        // The message shows the name up to a zero byte, as C text.
        return fault(i + 1, "read identifier " + name.substr(0, name.find('\0')) +
                                " is larger than 2147483647");
      id = static_cast<int32_t>(std::stoll(number));
    }
    const size_t header = i + 1;
    i++;
    long long seq = 0;
    while (i < n && (lines[i].empty() || lines[i][0] != '+')) seq += static_cast<long long>(lines[i++].size());
    e.reads.push_back({id, static_cast<int32_t>(seq)});
    e.names.push_back(name);
    if (i == n) return fault(header, "FASTQ record without its '+' line");
    i++;
    long long qual = 0;
    while (qual < seq) {
      if (i == n)
        return fault(header, "quality shorter than the sequence (" + std::to_string(qual) + " of " +
                                 std::to_string(seq) + " characters)");
      qual += static_cast<long long>(lines[i].size());
      if (qual > seq)
        return fault(i + 1, "quality longer than the sequence of " + std::to_string(seq) +
                                " bases of the record of line " + std::to_string(header));
      i++;
    }
  }
  return e;
}

std::string Describe(const std::vector<fastaread_t> &reads) {
  std::string s;
  for (const fastaread_t &r : reads) s += "{" + std::to_string(r.id) + "," + std::to_string(r.len) + "}";
  return s;
}

void Check(const std::string &what, const fuzz::outcome_t &got, const std::string &want_message,
           const std::string &reads, const std::string &want_reads, const std::string &count_line) {
  if (want_message.empty()) {
    if (got.exited) fuzz::Fail(what + "refused (status " + std::to_string(got.status) + "): " + got.err);
    if (reads != want_reads) fuzz::Fail(what + "scan      " + reads + "\nreference " + want_reads);
    if (got.err != count_line) fuzz::Fail(what + "expected >" + count_line + "<, got >" + got.err + "<");
    return;
  }
  if (!got.exited || got.status != 1 || got.err != want_message)
    fuzz::Fail(what + "exited " + std::to_string(got.exited) + " status " + std::to_string(got.status) +
               " >" + got.err + "<, expected status 1 >" + want_message + "<");
}

// The scan of an archive, by its first bytes, through its decompressor (in a child
// process, which keeps the program and its records): a damaged one is refused, never
// read as far as it goes; a whole one reads as its text.
void CheckArchive(const std::string &input, const std::string &path, int kind) {
  std::string plain, reads;
  const bool whole = fuzz::ReferenceDecompress(kind, path, &plain);
  fuzz::outcome_t got = fuzz::RunInChild(
      [&] {
        std::vector<fastaread_t> scanned;
        ScanFastqReads(path.c_str(), &scanned);
        return Describe(scanned);
      },
      &reads);
  bool announced;
  got.err = fuzz::WithoutDecompressorNote(got.err, path, &announced);
  if (!announced) fuzz::Fail(input + "read without announcing its decompressor: >" + got.err + "<");
  if (whole) {
    const expected_t want = Reference(plain, path, true);
    Check(input + "decompressed >" + fuzz::Show(plain) + "<\n", got, want.message, reads,
          Describe(want.reads), std::to_string(want.reads.size()) + " sequences in file " + path + "\n");
  } else if (!fuzz::DamagedArchiveRefused(got, path, plain)) {
    fuzz::Fail(input + "a damaged archive: " +
               (got.exited ? "status " + std::to_string(got.status) : std::string("accepted")) +
               ", message >" + got.err + "<; expected status 1 and a message naming the file " +
               "(the decompressor's failure when it gave no text)");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::WriteScratchFile("reads.fastq", data, size);
  const int kind = CompressionOfBytes(data, size);
  if (kind != COMP_PLAIN) {
    CheckArchive("input >" + fuzz::Show(std::string(reinterpret_cast<const char *>(data), size)) + "<\n",
                 path, kind);
    return 0;
  }
  std::string text(reinterpret_cast<const char *>(data), size);
  expected_t want = Reference(text, path, true);
  const std::string input = "input >" + fuzz::Show(text) + "<\n";

  // Identifiers from the names' leading numbers.
  std::vector<fastaread_t> reads;
  fastanotes_t notes;
  fuzz::outcome_t got = fuzz::Run([&] { ScanFastqReads(path.c_str(), &reads, &notes); });
  fuzz::ReleaseAfterExit({reads.data(), notes.first_unnumbered.data()});
  const std::string count = std::to_string(want.reads.size()) + " sequences in file " + path + "\n";
  Check(input + "by numbers: ", got, want.message, Describe(reads), Describe(want.reads), count);
  if (!got.exited) {
    long long unnumbered = 0;
    for (const fastaread_t &r : want.reads) unnumbered += r.id < 0;
    if (notes.unnumbered != unnumbered) fuzz::Fail(input + "unnumbered count differs");
  }

  // Identifiers from a table of names, which already holds one name.
  want = Reference(text, path, false);
  readnames_t names;
  AddReadName(&names, "r0", 2);
  std::map<std::string, int32_t> numbers = {{"r0", 0}};
  std::vector<fastaread_t> want_named = want.reads;
  for (size_t k = 0; k < want_named.size(); k++) {
    auto it = numbers.emplace(want.names[k], static_cast<int32_t>(numbers.size())).first;
    want_named[k].id = it->second;
  }
  std::vector<fastaread_t> named;
  got = fuzz::Run([&] { ScanFastqReads(path.c_str(), &named, nullptr, &names); });
  fuzz::ReleaseAfterExit({named.data(), names.bytes.data(), names.starts.data(), names.slots.data()});
  Check(input + "by names: ", got, want.message, Describe(named), Describe(want_named),
        std::to_string(want.reads.size()) + " sequences in file " + path + "\n");
  if (!got.exited && ReadNameCount(names) != numbers.size()) fuzz::Fail(input + "name count differs");
  return 0;
}
