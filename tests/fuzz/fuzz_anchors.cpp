// The anchor-region reader (LoadAnchorRegions) against a line-by-line reading of the
// same file: blank lines skipped, otherwise three white-space separated 32-bit
// decimal integers (read, start, end; leading zeros and a sign allowed, more fields
// ignored) and a read between 0 and the largest identifier. A file it must refuse
// ends the process with status 1 and one message naming the line and the file.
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

std::string Describe(const std::vector<region_t> &list) {
  std::string s;
  for (const region_t &r : list) s += "{" + std::to_string(r.start) + "," + std::to_string(r.end) + "}";
  return s;
}

UT_array *g_regions[kMax + 1];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Text that begins with a compression format's magic number goes to a decompressor
  // (a child process), not to the text reader fuzzed here; the decompressors have
  // their own tests.
  if (CompressionOfBytes(data, size) != COMP_PLAIN) return 0;
  if (g_regions[0] == nullptr)
    for (UT_array *&list : g_regions) utarray_new(list, &region_t_icd);
  std::string path = fuzz::WriteScratchFile("regions.bed", data, size);
  std::string text(reinterpret_cast<const char *>(data), size);
  fuzz::outcome_t got = fuzz::Run([&] { LoadAnchorRegions(path.c_str(), g_regions, kMax); });
  std::vector<const void *> keep;
  for (UT_array *list : g_regions) keep.push_back(list->d);
  fuzz::ReleaseAfterExit(keep);
  expected_t want = Reference(text);
  std::string input = "input >" + fuzz::Show(text) + "<\n";
  if (want.bad_line == 0) {
    if (got.exited)
      fuzz::Fail(input + "refused (status " + std::to_string(got.status) + "): " + got.err);
    for (uint32_t id = 0; id <= kMax; id++) {
      const region_t *r = reinterpret_cast<const region_t *>(g_regions[id]->d);
      std::vector<region_t> loaded(r, r + utarray_len(g_regions[id]));
      if (Describe(loaded) != Describe(want.regions[id]))
        fuzz::Fail(input + "read " + std::to_string(id) + ": loaded " + Describe(loaded) +
                   ", reference " + Describe(want.regions[id]));
    }
    if (!got.err.empty()) fuzz::Fail(input + "unexpected message >" + got.err + "<");
  } else {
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
  for (UT_array *list : g_regions) utarray_clear(list);
  return 0;
}
