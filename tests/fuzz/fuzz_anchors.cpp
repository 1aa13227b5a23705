// The anchor-region reader (LoadAnchorRegions) against a line-by-line reading of the
// same file: blank lines skipped, otherwise three white-space separated 32-bit
// decimal integers (read, start, end; leading zeros and a sign allowed, more fields
// ignored) and a read between 0 and the largest identifier. A file it must refuse
// ends the process with status 1 and one message naming the line and the file. A file
// that begins with a compression format's magic number is an archive: whole, it reads
// as its text; damaged, it is refused.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anchors.h"
#include "general/compression.h"
#include "harness.h"
#include "ovlfile.h"

namespace {

// Largest read identifier of the table the regions are loaded for.
const uint32_t kMax = 100;
const char *const kOp = "LoadAnchorRegions/FATAL error: ";

struct expected_t {
  std::vector<std::vector<region_t>> regions;  // per read
  long long bad_line;                          // 0 when the file is accepted
  std::string fault;                           // what the message must say after the location
};

bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A field as "%d" reads a whole token: [+-]?[0-9]+ within 32 bits.
bool Integer(const std::string &tok, int64_t *v) {
  size_t i = (tok[0] == '+' || tok[0] == '-') ? 1 : 0;
  if (i == tok.size()) return false;
  for (size_t j = i; j < tok.size(); j++)
    if (tok[j] < '0' || tok[j] > '9') return false;
  while (i + 1 < tok.size() && tok[i] == '0') i++;
  if (tok.size() - i > 10) return false;
  int64_t x = std::stoll(tok.substr(i));
  if (tok[0] == '-') x = -x;
  if (x < INT32_MIN || x > INT32_MAX) return false;
  *v = x;
  return true;
}

expected_t Reference(const std::string &text) {
  expected_t e;
  e.regions.resize(kMax + 1);
  e.bad_line = 0;
  long long lineno = 0;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    lineno++;
    auto refuse = [&](const std::string &fault) {
      e.bad_line = lineno;
      e.fault = fault;
      return e;
    };
    if (line.size() > kMaxOverlapLine) return refuse("is longer than");
    std::vector<std::string> toks;
    for (size_t i = 0; i < line.size();) {
      if (IsCSpace(static_cast<unsigned char>(line[i]))) {
        i++;
        continue;
      }
      size_t j = i;
      while (j < line.size() && !IsCSpace(static_cast<unsigned char>(line[j]))) j++;
      toks.push_back(line.substr(i, j - i));
      i = j;
    }
    if (toks.empty()) continue;
    int64_t v[3];
    if (toks.size() < 3 || !Integer(toks[0], &v[0]) || !Integer(toks[1], &v[1]) ||
        !Integer(toks[2], &v[2]))
      return refuse("does not hold three integer fields");
    if (v[0] < 0 || v[0] > kMax) return refuse("names read " + std::to_string(v[0]) + ",");
    e.regions[v[0]].push_back({static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])});
  }
  return e;
}

// Regions per read, one line for each read that has some.
std::string Describe(const std::vector<std::vector<region_t>> &regions) {
  std::string s;
  for (size_t id = 0; id < regions.size(); id++) {
    if (regions[id].empty()) continue;
    s += "read " + std::to_string(id) + ":";
    for (const region_t &r : regions[id])
      s += " {" + std::to_string(r.start) + "," + std::to_string(r.end) + "}";
    s += "\n";
  }
  return s;
}

UT_array *g_regions[kMax + 1];

// Loads `path` into g_regions; returns what it loaded.
std::string Load(const std::string &path) {
  LoadAnchorRegions(path.c_str(), g_regions, kMax);
  std::vector<std::vector<region_t>> loaded(kMax + 1);
  for (uint32_t id = 0; id <= kMax; id++) {
    const region_t *r = reinterpret_cast<const region_t *>(g_regions[id]->d);
    loaded[id].assign(r, r + utarray_len(g_regions[id]));
  }
  return Describe(loaded);
}

// What the load of `path` did against what the reference reading of `text` (the
// file's text, decompressed when it is an archive) expects.
void Check(const std::string &input, const std::string &path, const std::string &text,
           const fuzz::outcome_t &got, const std::string &loaded) {
  expected_t want = Reference(text);
  if (want.bad_line == 0) {
    if (got.exited)
      fuzz::Fail(input + "refused (status " + std::to_string(got.status) + "): " + got.err);
    if (loaded != Describe(want.regions))
      fuzz::Fail(input + "loaded:\n" + loaded + "reference:\n" + Describe(want.regions));
    if (!got.err.empty()) fuzz::Fail(input + "unexpected message >" + got.err + "<");
    return;
  }
  if (!got.exited)
    fuzz::Fail(input + "accepted; reference: line " + std::to_string(want.bad_line) + " " +
               want.fault);
  std::string located =
      kOp + std::string("line ") + std::to_string(want.bad_line) + " of file >" + path + "< ";
  if (got.status != 1 || got.err.compare(0, located.size(), located) != 0 ||
      got.err.find(want.fault, located.size()) != located.size() ||
      got.err.find('\n') != got.err.size() - 1)
    fuzz::Fail(input + "status " + std::to_string(got.status) + ", message >" + got.err +
               "<; expected status 1 and one line \"" + located + want.fault + "...\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (g_regions[0] == nullptr)
    for (UT_array *&list : g_regions) utarray_new(list, &region_t_icd);
  std::string path = fuzz::WriteScratchFile("regions.bed", data, size);
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string input = "input >" + fuzz::Show(text) + "<\n";
  const int kind = CompressionOfBytes(data, size);
  if (kind != COMP_PLAIN) {
    // An archive, by its first bytes: read through its decompressor (in a child
    // process, which keeps the program and its records). A damaged one is refused,
    // never read as far as it goes; a whole one reads as its text.
    std::string plain, loaded;
    const bool whole = fuzz::ReferenceDecompress(kind, path, &plain);
    fuzz::outcome_t got = fuzz::RunInChild([&] { return Load(path); }, &loaded);
    bool announced;
    got.err = fuzz::WithoutDecompressorNote(got.err, path, &announced);
    if (!announced) fuzz::Fail(input + "read without announcing its decompressor: >" + got.err + "<");
    if (whole) {
      Check(input + "decompressed >" + fuzz::Show(plain) + "<\n", path, plain, got, loaded);
    } else if (!DamagedArchiveRefused(got, path, plain)) {
      fuzz::Fail(input + "a damaged archive: " +
                 (got.exited ? "status " + std::to_string(got.status) : std::string("accepted")) +
                 ", message >" + got.err + "<; expected status 1 and a message naming the file " +
                 "(the decompressor's failure when it gave no text)");
    }
    for (UT_array *list : g_regions) utarray_clear(list);
    return 0;
  }
  std::string loaded;
  fuzz::outcome_t got = fuzz::Run([&] { loaded = Load(path); });
  std::vector<const void *> keep;
  for (UT_array *list : g_regions) keep.push_back(list->d);
  fuzz::ReleaseAfterExit(keep);
  Check(input, path, text, got, loaded);
  for (UT_array *list : g_regions) utarray_clear(list);
  return 0;
}
