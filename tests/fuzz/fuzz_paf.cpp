// The PAF line scanner, the look of a PAF line and the conversion of a record into
// FALCON lines, against a plain reading of the same rules: the line split at tabs
// into std::strings, numbers read with strtoll, the identity computed in double and
// printed with "%5.2f", the FALCON lines printed as text and read by the FALCON
// scan. Every line of the input is scanned on its own, in a heap block of exactly
// its length plus the byte after it, so that a read past that byte is caught. The
// input's first byte picks the end slack.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "ovlfile.h"
#include "paf.h"

namespace {

// Indexed from zero, so entry i names field i + 1. The words go into the expected fault text,
// which CheckLine compares with the scanner's message character for character.
const char *const kNames[12] = {"query name",  "query length",   "query start",  "query end",
                                "strand",      "target name",    "target length", "target start",
                                "target end",  "matching bases", "block length", "mapping quality"};

// Empty parts are kept: n separators give n + 1 parts, and an empty string gives one empty part.
// Reference relies on this to tell an empty field from a missing one.
std::vector<std::string> Split(const std::string &s, char sep) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    size_t next = s.find(sep, at);
    parts.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return parts;
    at = next + 1;
  }
}

// Signs, blanks and NUL bytes fail here, so ReadCount passes strtoll nothing it could skip or stop
// at.
bool AllDigits(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A count: "" when it reads, else the fault word.
std::string ReadCount(const std::string &s, long long hi, long long *v) {
  if (!AllDigits(s)) return "is not a number";
  // Leading zeros don't count towards the length: "0007" is measured as "7", and a field of zeros
  // alone becomes "0".
  size_t lead = s.find_first_not_of('0');
  std::string significant = lead == std::string::npos ? "0" : s.substr(lead);
  // Eighteen digits always fit a long long, so strtoll can't overflow and errno needs no look. The
  // largest limit passed in is eighteen nines, so no acceptable value is turned away here.
  if (significant.size() > 18) return "is out of range";
  long long x = strtoll(significant.c_str(), nullptr, 10);
  if (x > hi) return "is out of range";
  *v = x;
  return "";
}

// The numbers and names are complete only when verdict is PAF_OK; a fault leaves the later ones at
// zero or empty. An nm of -1 means that the line has no NM:i: tag.
struct reference_t {
  int verdict;
  std::string why;
  std::string qname, tname;
  long long qlen, qs, qe, tlen, ts, te, matches, block, mapq, nm;
  char strand;
};

reference_t Reference(const std::string &line) {
  reference_t r = {};
  // Tested before the split, so a line of tabs alone is blank and not a line with an empty query
  // name.
  if (line.find_first_not_of(" \t\n\v\f\r") == std::string::npos) {
    r.verdict = PAF_BLANK;
    return r;
  }
  // Every early return below is a fault and has just its reason to fill in. The last branch of the
  // closing chain is the one place that turns this into PAF_OK.
  r.verdict = PAF_BAD;
  std::vector<std::string> f = Split(line, '\t');
  long long *counts[12] = {nullptr, &r.qlen, &r.qs,    &r.qe,      nullptr, nullptr,
                           &r.tlen, &r.ts,   &r.te,    &r.matches, &r.block, &r.mapq};
  // Fields are judged from left to right and the first fault wins. A line of five fields with a
  // bad second one is reported for field 2, not for the missing field 6.
  for (size_t i = 0; i < 12; i++) {
    std::string field = "field " + std::to_string(i + 1) + " (" + kNames[i] + ")";
    if (i >= f.size()) {
      r.why = field + " is missing: fewer than 12 tab-separated fields";
      return r;
    }
    if (i == 0 || i == 5) {
      if (f[i].empty()) {
        r.why = field + " is empty";
        return r;
      }
      (i == 0 ? r.qname : r.tname) = f[i];
    } else if (i == 4) {
      if (f[i] != "+" && f[i] != "-") {
        r.why = "field 5 (strand) is neither + nor -";
        return r;
      }
      r.strand = f[i][0];
    } else {
      // Lengths, starts and ends must fit 32 bits; matching bases, block length and mapping
      // quality may have up to eighteen digits.
      const bool coordinate = i <= 3 || (i >= 6 && i <= 8);
      std::string fault = ReadCount(f[i], coordinate ? 2147483647LL : 999999999999999999LL, counts[i]);
      if (!fault.empty()) {
        r.why = field + " " + fault;
        return r;
      }
    }
  }
  r.nm = -1;
  // The first NM:i: tag decides and later ones are ignored. A minus sign fails in ReadCount, so -1
  // can't come from the line. A value too large gets the same "not a number" reason, as
  // ReadCount's own wording is dropped.
  for (size_t i = 12; i < f.size(); i++) {
    if (f[i].compare(0, 5, "NM:i:") != 0) continue;
    long long v;
    if (!ReadCount(f[i].substr(5), 999999999999999999LL, &v).empty()) {
      r.why = "the NM:i: tag is not a number";
      return r;
    }
    r.nm = v;
    break;
  }
  // Passing these tests gives start <= end <= length on both reads, so the unaligned lengths and
  // spans in ReferenceLines can't be negative. When several tests fail, the order of the chain
  // picks the reason.
  if (r.qs > r.qe) r.why = "the query start (field 3) is after the query end (field 4)";
  else if (r.qe > r.qlen) r.why = "the query end (field 4) is beyond the query length (field 2)";
  else if (r.ts > r.te) r.why = "the target start (field 8) is after the target end (field 9)";
  else if (r.te > r.tlen) r.why = "the target end (field 9) is beyond the target length (field 7)";
  else if (r.matches > r.block) r.why = "the matching bases (field 10) outnumber the block length (field 11)";
  else r.verdict = PAF_OK;
  return r;
}

// Only the shape is judged, not ranges or the order of coordinates: a line whose start is after
// its end looks like PAF and still scans as PAF_BAD.
bool LooksPaf(const std::string &line) {
  std::vector<std::string> f = Split(line, '\t');
  if (f.size() < 12 || f[0].empty() || f[5].empty()) return false;
  if (f[4] != "+" && f[4] != "-") return false;
  for (int i : {1, 2, 3, 6, 7, 8, 9, 10, 11})
    if (!AllDigits(f[static_cast<size_t>(i)])) return false;
  return true;
}

// Two lines are compared through this text. The bits of the identity are included so that floats
// must match exactly, and the type is compared by its characters, since the two sides point into
// different buffers.
std::string Show(const ovlline_t &o) {
  char buf[300];
  uint32_t bits;
  memcpy(&bits, &o.identity, sizeof bits);
  snprintf(buf, sizeof buf, "%d %d %d %.9g(%08x) %d %d %d %d %d %d %d %d %.*s pci=%d", o.qid,
           o.tid, o.score, static_cast<double>(o.identity), bits, o.qstrand, o.qstart, o.qend,
           o.qlen, o.tstrand, o.tstart, o.tend, o.tlen, static_cast<int>(o.typelen), o.type, o.pci);
  return buf;
}

// The FALCON lines of a record, printed as FALCON prints them and read back.
std::vector<std::string> ReferenceLines(const reference_t &r, long long slack, int *internal) {
  std::vector<std::string> lines;
  *internal = 0;
  double d = 0;
  // With a tag, the edits are set against the mean of the two spans: nm 10 with spans of 100 and
  // 100 gives 100 - 2000 / 200 = 90. Two empty spans leave 0, without falling back on the matching
  // bases.
  if (r.nm >= 0) {
    long long spans = (r.qe - r.qs) + (r.te - r.ts);
    if (spans > 0) d = 100.0 - 200.0 * static_cast<double>(r.nm) / static_cast<double>(spans);
  } else if (r.block > 0) {
    d = 100.0 * static_cast<double>(r.matches) / static_cast<double>(r.block);
  }
  // Many edits on short spans push the formula below zero: nm 150 on the same spans gives -50.
  if (d < 0) d = 0;
  char identity[64];
  // The expected identity is the float read back from these two decimals, not d itself, so the
  // conversion under test must round in the same way.
  snprintf(identity, sizeof identity, "%5.2f", d);
  // Unaligned bases on each read's left and right.
  long long ql = r.qs, qr = r.qlen - r.qe, tl = r.ts, tr = r.tlen - r.te;
  // Pairs facing each other: on "+" left with left, on "-" the query's left with the
  // target's right.
  long long *pairs[2][2];
  if (r.strand == '+') {
    pairs[0][0] = &ql, pairs[0][1] = &tl, pairs[1][0] = &qr, pairs[1][1] = &tr;
  } else {
    pairs[0][0] = &ql, pairs[0][1] = &tr, pairs[1][0] = &qr, pairs[1][1] = &tl;
  }
  // The alignment is first extended through the shorter overhang of a facing pair, then any rest
  // within the slack is dropped. With slack 100, overhangs 30 and 450 become 0 and 420, while 30
  // and 120 become 0 and 90, then 0 and 0. If the shorter one exceeds the slack, both stay as they
  // are.
  for (auto &p : pairs) {
    long long m = std::min(*p[0], *p[1]);
    if (m <= slack) {
      *p[0] -= m;
      *p[1] -= m;
    }
    for (long long *x : p)
      if (*x <= slack) *x = 0;
  }
  // The pairs held pointers to these four overhangs, so the coordinates must be computed after the
  // loop.
  long long qs = ql, qe = r.qlen - qr, ts = tl, te = r.tlen - tr;
  const int strand = r.strand == '+' ? 0 : 1;
  struct side_t {
    int id;
    long long s, e, len;
  } q = {1, qs, qe, r.qlen}, t = {2, ts, te, r.tlen};
  // One line with the query as first read, then one with the target first; CheckLine compares them
  // in this order.
  for (int k = 0; k < 2; k++) {
    const side_t &a = k == 0 ? q : t;
    const side_t &b = k == 0 ? t : q;
    // The first read touches neither of its ends, so this direction gives no line. The other
    // direction is judged on its own, and lines plus internal ones always add up to two.
    if (a.s != 0 && a.e != a.len) {
      (*internal)++;
      continue;
    }
    bool awhole = a.s == 0 && a.e == a.len, bwhole = b.s == 0 && b.e == b.len;
    const char *type = "overlap";
    // When both reads are covered whole, the longer contains the shorter: lengths 1000 and 990
    // give "contains", then "contained" with the roles swapped. Equal lengths stay "overlap" both
    // ways.
    if (bwhole && (!awhole || a.len > b.len)) type = "contains";
    else if (awhole && (!bwhole || b.len > a.len)) type = "contained";
    char text[256];
    snprintf(text, sizeof text, "%d %d %lld %s 0 %lld %lld %lld %d %lld %lld %lld %s", a.id, b.id,
             -(b.e - b.s), identity, a.s, a.e, a.len, strand, b.s, b.e, b.len, type);
    lines.push_back(text);
  }
  return lines;
}

void CheckLine(const std::string &line, long long slack, const std::string &input) {
  // The line alone in a heap block with one byte after it.
  char *copy = static_cast<char *>(malloc(line.size() + 1));
  memcpy(copy, line.data(), line.size());
  // A newline, not a zero, so a scanner that waits for a terminating zero would run off the block.
  copy[line.size()] = '\n';
  pafrecord_t got;
  const char *why = "";
  fuzz::CountCall();
  const int verdict = ScanPafLine(copy, line.size(), &got, &why);
  const bool looks = IsPafLine(copy, line.size());
  reference_t want = Reference(line);
  const std::string at = input + "line >" + fuzz::Show(line) + "<\n";
  if (looks != LooksPaf(line))
    fuzz::Fail(at + "IsPafLine says " + (looks ? "PAF" : "not PAF"));
  // The reason counts for PAF_BAD alone; blank and good lines are compared by verdict.
  if (verdict != want.verdict || (verdict == PAF_BAD && want.why != why))
    fuzz::Fail(at + "scan " + std::to_string(verdict) + " >" + (verdict == PAF_BAD ? why : "") +
               "<, reference " + std::to_string(want.verdict) + " >" + want.why + "<");
  if (verdict != PAF_OK) {
    free(copy);
    return;
  }
  // A line that scans is a line that looks like PAF.
  if (!looks) fuzz::Fail(at + "scans but does not look like PAF");
  if (std::string(got.qname, got.qnamelen) != want.qname ||
      std::string(got.tname, got.tnamelen) != want.tname || got.qlen != want.qlen ||
      got.qstart != want.qs || got.qend != want.qe || got.strand != want.strand ||
      got.tlen != want.tlen || got.tstart != want.ts || got.tend != want.te ||
      got.matches != want.matches || got.blocklen != want.block || got.mapq != want.mapq ||
      got.nm != want.nm)
    fuzz::Fail(at + "fields differ from the reference");
  // Equal names mean a read aligned to itself. Both sides then get id 1, and the conversion must
  // report this with no lines and no internal count. Otherwise the ids are 1 and 2, as in the
  // reference lines.
  const bool self = want.qname == want.tname;
  paflines_t lines;
  PafRecordToLines(got, 1, self ? 1 : 2, static_cast<int32_t>(slack), &lines);
  if (self) {
    if (!lines.self || lines.count != 0 || lines.internal != 0) fuzz::Fail(at + "self record made lines");
    free(copy);
    return;
  }
  int internal;
  std::vector<std::string> texts = ReferenceLines(want, slack, &internal);
  if (lines.self || lines.count != static_cast<int>(texts.size()) || lines.internal != internal)
    fuzz::Fail(at + "made " + std::to_string(lines.count) + " lines, " +
               std::to_string(lines.internal) + " internal; reference " +
               std::to_string(texts.size()) + ", " + std::to_string(internal));
  for (size_t i = 0; i < texts.size(); i++) {
    ovlline_t o;
    const char *owhy = "";
    // Scanning the printed line also supplies the pci value that the converted line is held to.
    if (ScanOverlapLine(texts[i].c_str(), texts[i].size(), &o, &owhy) != OVL_OK)
      fuzz::Fail(at + "the reference line >" + texts[i] + "< does not scan: " + owhy);
    if (Show(o) != Show(lines.line[i]))
      fuzz::Fail(at + "slack " + std::to_string(slack) + ", line " + std::to_string(i) + ": made " +
                 Show(lines.line[i]) + "\nreference >" + texts[i] + "<: " + Show(o));
  }
  free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  const long long slacks[4] = {100, 0, 37, 5000};
  // The byte that picks the slack is also the first byte of the first line: a line starting with
  // 'q' (113) runs with slack 0. Empty input has no such byte and takes 100.
  const long long slack = size > 0 ? slacks[data[0] % 4] : 100;
  const std::string input = "input >" + fuzz::Show(text) + "<\n";
  size_t at = 0;
  // The bound includes the end of the text, so empty input, or the empty rest after a final
  // newline, is still checked as a blank line.
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl;
    CheckLine(text.substr(at, end - at), slack, input);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return 0;
}
