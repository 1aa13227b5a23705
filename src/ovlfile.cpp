#include "ovlfile.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/streams.h"

namespace {

// White space as the C library's scan sees it in the "C" locale.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char *const kFieldNames[13] = {
    "query identifier", "target identifier", "score",        "identity",
    "query strand",     "query start",       "query end",    "query length",
    "target strand",    "target start",      "target end",   "target length",
    "type word"};

// Per-field messages, built once: "field N (name) is missing" and so on.
struct fieldmessages_t {
  std::string missing[13], notnumber[13], range[13];
  fieldmessages_t() {
    for (int i = 0; i < 13; i++) {
      std::string f = "field " + std::to_string(i + 1) + " (" + kFieldNames[i] + ")";
      missing[i] = f + " is missing";
      notnumber[i] = f + " is not a number";
      range[i] = f + " is out of range";
    }
  }
};
const fieldmessages_t &Messages() {
  static const fieldmessages_t m;
  return m;
}

// Scans a signed decimal integer token at *p (white space skipped before it). The
// token must end at white space or at the end of the line and lie in [lo, hi].
// Returns 0 on success, or a message index class: 1 missing, 2 not a number, 3 range.
inline int ScanInt(const char *&p, const char *end, int64_t lo, int64_t hi, int64_t *out) {
  while (p < end && IsSpace(*p)) p++;
  if (p == end) return 1;
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    p++;
  }
  const char *digits = p;
  uint64_t v = 0;
  while (p < end && static_cast<unsigned>(*p - '0') < 10) {
    if (v < (1ULL << 40)) v = v * 10 + static_cast<unsigned>(*p - '0');
    p++;
  }
  if (p == digits || (p < end && !IsSpace(*p))) return 2;
  int64_t s = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (s < lo || s > hi) return 3;
  *out = s;
  return 0;
}

const double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Scans the identity token, rounded to single precision exactly as strtof rounds
// it. Plain decimals of up to 15 significant digits take a fast path: the quotient
// of two exact doubles is correctly rounded, and rounding it once more to float is
// exact unless it falls on the midpoint between two floats, where strtof decides.
inline int ScanFloat(const char *&p, const char *end, float *out) {
  while (p < end && IsSpace(*p)) p++;
  if (p == end) return 1;
  const char *tok = p;
  while (p < end && !IsSpace(*p)) p++;
  const char *q = tok;
  bool neg = false;
  if (*q == '+' || *q == '-') {
    neg = *q == '-';
    q++;
  }
  uint64_t m = 0;
  int sig = 0, frac = 0;
  bool any = false, simple = true;
  while (q < p && static_cast<unsigned>(*q - '0') < 10) {
    any = true;
    if (m != 0 || *q != '0') {
      m = m * 10 + static_cast<unsigned>(*q - '0');
      sig++;
    }
    q++;
    if (sig > 15) simple = false;
  }
  if (q < p && *q == '.') {
    q++;
    while (q < p && static_cast<unsigned>(*q - '0') < 10) {
      any = true;
      if (m != 0 || *q != '0') {
        m = m * 10 + static_cast<unsigned>(*q - '0');
        sig++;
      }
      frac++;
      q++;
      if (sig > 15 || frac > 22) simple = false;
    }
  }
  if (any && q == p && simple) {
    double d = static_cast<double>(m) / kPow10[frac];
    float f = static_cast<float>(d);
    bool midpoint = false;
    if (static_cast<double>(f) != d) {
      float g = nextafterf(f, d > f ? INFINITY : -INFINITY);
      midpoint = 2.0 * d == static_cast<double>(f) + static_cast<double>(g);
    }
    if (!midpoint) {
      *out = neg ? -f : f;
      return 0;
    }
  }
  // Exponents, hexadecimal, inf/nan, long digit strings and midpoints: strtof.
  char small[64];
  std::string big;
  size_t n = static_cast<size_t>(p - tok);
  const char *text;
  if (n < sizeof small) {
    memcpy(small, tok, n);
    small[n] = '\0';
    text = small;
  } else {
    big.assign(tok, n);
    text = big.c_str();
  }
  char *stop;
  float f = strtof(text, &stop);
  if (stop != text + n || n == 0) return 2;
  if (!std::isfinite(f)) return 3;
  *out = f;
  return 0;
}

}  // namespace

int ScanOverlapLine(const char *line, size_t len, ovlline_t *o, const char **why) {
  const char *p = line;
  const char *end = line + len;
  const char *first = p;
  while (first < end && IsSpace(*first)) first++;
  if (first == end) return OVL_BLANK;
  if (first == line && len >= 3 && line[0] == '-' && line[1] == '-' && line[2] == '-') {
    const char *t = line + 3;
    while (t < end && IsSpace(*t)) t++;
    if (t == end) return OVL_MARKER;
  }

  const fieldmessages_t &msg = Messages();
  const int64_t I32LO = INT32_MIN, I32HI = INT32_MAX, I16LO = INT16_MIN, I16HI = INT16_MAX;
  int64_t v[12];
  int field = 0;
  int rc = 0;
  for (; field < 12; field++) {
    if (field == 3) {
      rc = ScanFloat(p, end, &o->identity);
    } else if (field == 4 || field == 8) {
      rc = ScanInt(p, end, I16LO, I16HI, &v[field]);
    } else {
      rc = ScanInt(p, end, I32LO, I32HI, &v[field]);
    }
    if (rc != 0) break;
  }
  if (rc != 0) {
    *why = (rc == 1 ? msg.missing : rc == 2 ? msg.notnumber : msg.range)[field].c_str();
    return OVL_BAD;
  }
  while (p < end && IsSpace(*p)) p++;
  const char *type = p;
  while (p < end && !IsSpace(*p)) p++;
  if (p == type) {
    *why = msg.missing[12].c_str();
    return OVL_BAD;
  }
  if (static_cast<size_t>(p - type) > kMaxTypeWord) {
    *why = "field 13 (type word) is longer than 111 characters";
    return OVL_BAD;
  }
  // pci is a 16-bit count of hundredths; an identity beyond it is no percentage.
  float scaled = o->identity * 100.0f;
  if (!(scaled > -32769.0f && scaled < 32768.0f)) {
    *why = msg.range[3].c_str();
    return OVL_BAD;
  }
  o->qid = static_cast<int32_t>(v[0]);
  o->tid = static_cast<int32_t>(v[1]);
  o->score = static_cast<int32_t>(v[2]);
  o->qstrand = static_cast<int16_t>(v[4]);
  o->qstart = static_cast<int32_t>(v[5]);
  o->qend = static_cast<int32_t>(v[6]);
  o->qlen = static_cast<int32_t>(v[7]);
  o->tstrand = static_cast<int16_t>(v[8]);
  o->tstart = static_cast<int32_t>(v[9]);
  o->tend = static_cast<int32_t>(v[10]);
  o->tlen = static_cast<int32_t>(v[11]);
  o->type = type;
  o->typelen = static_cast<size_t>(p - type);
  o->pci = static_cast<int16_t>(static_cast<int32_t>(scaled));
  return OVL_OK;
}

bool IsContainmentType(const ovlline_t *o) {
  static const char kWord[] = "contain";
  const size_t n = sizeof kWord - 1;
  if (o->typelen < n) return false;
  return memmem(o->type, o->typelen, kWord, n) != nullptr;
}

void OvlReaderOpen(ovlreader_t *r, const char *op, const char *path, uint32_t max) {
  r->stream = GetStreamIn(path);
  r->op = op;
  r->path = path;
  r->max = max;
  r->has_marker = false;
  r->marker.clear();
  LineReaderInit(&r->lines, r->stream, op, path, kMaxOverlapLine);
}

int OvlReaderNext(ovlreader_t *r, ovlline_t *o, const char **line, size_t *len) {
  for (;;) {
    int got = LineReaderNext(&r->lines, line, len);
    if (got == LINE_END) return 0;
    if (got == LINE_TOO_LONG) {
      fprintf(stderr, "%s/FATAL error: line %lld of file >%s< is longer than %zu characters\n",
              r->op, r->lines.lineno, r->path, kMaxOverlapLine);
      exit(1);
    }
    const char *why = nullptr;
    switch (ScanOverlapLine(*line, *len, o, &why)) {
      case OVL_BLANK:
        continue;
      case OVL_MARKER:
        if (!r->has_marker) {
          r->has_marker = true;
          r->marker.assign(*line, *len);
        }
        continue;
      case OVL_BAD:
        fprintf(stderr, "%s/FATAL error: malformed overlap line %lld of file >%s<: %s\n", r->op,
                r->lines.lineno, r->path, why);
        exit(1);
      default:
        break;
    }
    if (o->qid < 0 || o->tid < 0 || static_cast<uint32_t>(o->qid) > r->max ||
        static_cast<uint32_t>(o->tid) > r->max) {
      int32_t bad = (o->qid < 0 || static_cast<uint32_t>(o->qid) > r->max) ? o->qid : o->tid;
      fprintf(stderr,
              "%s/FATAL error: line %lld of file >%s< names read %" PRId32
              ", which is not among the reads of the FASTA file (0 to %" PRIu32 ")\n",
              r->op, r->lines.lineno, r->path, bad, r->max);
      exit(1);
    }
    return 1;
  }
}

void OvlReaderClose(ovlreader_t *r) {
  LineReaderDone(&r->lines);
  CloseStream(r->path, r->stream);
  r->stream = nullptr;
}
