// The overlap-line scanner against an independent reading of the same line: split
// at white space, twelve numbers read with strtoll/strtof and range-checked, then
// the type word. Every line of the input is scanned on its own, in a heap block of
// exactly its length plus the byte after it, so that a read past that byte is caught.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "ovlfile.h"

namespace {

enum { K_MISSING, K_NOT_A_NUMBER, K_RANGE, K_TYPE_TOO_LONG };
const char *const kKindText[] = {"is missing", "is not a number", "is out of range",
                                 "is longer than 111 characters"};

struct expected_t {
  int verdict;  // OVL_OK, OVL_BLANK, OVL_MARKER or OVL_BAD
  int field;    // OVL_BAD: 1-based field number
  int kind;     // OVL_BAD: K_*
  ovlline_t o;  // OVL_OK: the values
};

// White space of the C library's "C" locale.
bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct token_t {
  size_t at, len;
};

// Reads an integer field as strtoll does; K_* or -1 when it is fine.
int ReadInteger(const std::string &tok, int64_t lo, int64_t hi, int64_t *v) {
  const char *s = tok.c_str();
  char *stop;
  errno = 0;
  long long x = strtoll(s, &stop, 10);
  // The whole token must be the number (a NUL byte inside ends strtoll's reading).
  if (stop == s || stop != s + tok.size()) return K_NOT_A_NUMBER;
  if (errno == ERANGE || x < lo || x > hi) return K_RANGE;
  *v = x;
  return -1;
}

int ReadFloat(const std::string &tok, float *v) {
  const char *s = tok.c_str();
  char *stop;
  float x = strtof(s, &stop);
  if (stop == s || stop != s + tok.size()) return K_NOT_A_NUMBER;
  if (!std::isfinite(x)) return K_RANGE;
  *v = x;
  return -1;
}

expected_t Reference(const char *line, size_t len) {
  expected_t e = {};
  std::vector<token_t> toks;
  for (size_t i = 0; i < len;) {
    if (IsCSpace(static_cast<unsigned char>(line[i]))) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < len && !IsCSpace(static_cast<unsigned char>(line[j]))) j++;
    toks.push_back({i, j - i});
    i = j;
  }
  if (toks.empty()) {
    e.verdict = OVL_BLANK;
    return e;
  }
  // FALCON's end-of-file marker: "---" at the start of the line, alone.
  if (toks.size() == 1 && toks[0].at == 0 && toks[0].len == 3 && memcmp(line, "---", 3) == 0) {
    e.verdict = OVL_MARKER;
    return e;
  }
  auto bad = [&](int field, int kind) {
    e.verdict = OVL_BAD;
    e.field = field;
    e.kind = kind;
    return e;
  };
  const int64_t I32LO = INT32_MIN, I32HI = INT32_MAX, I16LO = INT16_MIN, I16HI = INT16_MAX;
  int64_t n[12];
  for (int f = 0; f < 12; f++) {
    if (static_cast<size_t>(f) >= toks.size()) return bad(f + 1, K_MISSING);
    std::string tok(line + toks[f].at, toks[f].len);
    int k;
    if (f == 3) {
      k = ReadFloat(tok, &e.o.identity);
    } else {
      bool strand = f == 4 || f == 8;
      k = ReadInteger(tok, strand ? I16LO : I32LO, strand ? I16HI : I32HI, &n[f]);
    }
    if (k >= 0) return bad(f + 1, k);
  }
  if (toks.size() < 13) return bad(13, K_MISSING);
  if (toks[12].len > 111) return bad(13, K_TYPE_TOO_LONG);
  // Hundredths of a percent, in single precision, truncated: it must fit 16 bits.
  float scaled = e.o.identity * 100.0f;
  float whole = std::trunc(scaled);
  if (!(whole >= -32768.0f && whole <= 32767.0f)) return bad(4, K_RANGE);
  e.o.qid = static_cast<int32_t>(n[0]);
  e.o.tid = static_cast<int32_t>(n[1]);
  e.o.score = static_cast<int32_t>(n[2]);
  e.o.qstrand = static_cast<int16_t>(n[4]);
  e.o.qstart = static_cast<int32_t>(n[5]);
  e.o.qend = static_cast<int32_t>(n[6]);
  e.o.qlen = static_cast<int32_t>(n[7]);
  e.o.tstrand = static_cast<int16_t>(n[8]);
  e.o.tstart = static_cast<int32_t>(n[9]);
  e.o.tend = static_cast<int32_t>(n[10]);
  e.o.tlen = static_cast<int32_t>(n[11]);
  e.o.type = line + toks[12].at;
  e.o.typelen = toks[12].len;
  e.o.pci = static_cast<int16_t>(whole);
  e.verdict = OVL_OK;
  return e;
}

const char *const kVerdicts[] = {"OVL_OK", "OVL_BLANK", "OVL_MARKER", "OVL_BAD"};

std::string Describe(const ovlline_t &o) {
  char buf[512];
  snprintf(buf, sizeof buf, "%d %d %d %a %d %d %d %d %d %d %d %d type@%p+%zu pci %d", o.qid,
           o.tid, o.score, static_cast<double>(o.identity), o.qstrand, o.qstart, o.qend, o.qlen,
           o.tstrand, o.tstart, o.tend, o.tlen, static_cast<const void *>(o.type), o.typelen,
           o.pci);
  return buf;
}

bool Same(const ovlline_t &a, const ovlline_t &b) {
  return a.qid == b.qid && a.tid == b.tid && a.score == b.score &&
         memcmp(&a.identity, &b.identity, sizeof a.identity) == 0 && a.qstrand == b.qstrand &&
         a.qstart == b.qstart && a.qend == b.qend && a.qlen == b.qlen && a.tstrand == b.tstrand &&
         a.tstart == b.tstart && a.tend == b.tend && a.tlen == b.tlen && a.type == b.type &&
         a.typelen == b.typelen && a.pci == b.pci;
}

void CheckLine(const char *text, size_t len) {
  // The line alone in a block, followed by the terminating zero the scanner may read.
  char *line = static_cast<char *>(malloc(len + 1));
  memcpy(line, text, len);
  line[len] = '\0';
  ovlline_t got = {};
  const char *why = nullptr;
  fuzz::CountCall();
  int verdict = ScanOverlapLine(line, len, &got, &why);
  expected_t want = Reference(line, len);
  std::string shown = fuzz::Show(std::string(line, len));
  if (verdict != want.verdict)
    fuzz::Fail("line >" + shown + "<: scanner says " + kVerdicts[verdict] + (why ? std::string(" (") + why + ")" : "") +
               ", reference says " + kVerdicts[want.verdict] +
               (want.verdict == OVL_BAD ? " (field " + std::to_string(want.field) + " " +
                                              kKindText[want.kind] + ")"
                                        : ""));
  if (verdict == OVL_BAD) {
    std::string prefix = "field " + std::to_string(want.field) + " (";
    std::string w = why != nullptr ? why : "";
    bool located = w.compare(0, prefix.size(), prefix) == 0;
    bool kind = w.size() >= strlen(kKindText[want.kind]) &&
                w.compare(w.size() - strlen(kKindText[want.kind]), std::string::npos,
                          kKindText[want.kind]) == 0;
    if (!located || !kind)
      fuzz::Fail("line >" + shown + "<: scanner's reason \"" + w + "\", reference: field " +
                 std::to_string(want.field) + " " + kKindText[want.kind]);
  }
  if (verdict == OVL_OK && !Same(got, want.o))
    fuzz::Fail("line >" + shown + "<:\n  scanner   " + Describe(got) + "\n  reference " +
               Describe(want.o));
  free(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  size_t start = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i == size || text[i] == '\n') {
      if (i < size || i > start) CheckLine(text + start, i - start);
      start = i + 1;
    }
  }
  return 0;
}
