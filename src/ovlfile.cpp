#include "ovlfile.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/system.h"

namespace {

// White space as the C library's scan sees it in the "C" locale: blank, \t \n \v \f \r.
struct spacetable_t {
  bool is[256];
  constexpr spacetable_t() : is() {
    is[static_cast<unsigned char>(' ')] = true;
    for (int c = '\t'; c <= '\r'; c++) is[c] = true;
  }
};
constexpr spacetable_t kSpaces;
inline bool IsSpace(char c) { return kSpaces.is[static_cast<unsigned char>(c)]; }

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

// Field scanning. The byte after a line (line[len]) must be readable and not a
// digit: the line feed that ended it, or a terminating zero. Digit loops stop there
// without a bounds test of their own.

enum { FIELD_OK = 0, FIELD_MISSING, FIELD_NOT_A_NUMBER, FIELD_RANGE };

// A signed decimal integer token (white space skipped before it) that ends at white
// space or at the end of the line and lies in [lo, hi].
inline int ScanInt(const char *&p, const char *end, int64_t lo, int64_t hi, int64_t *out) {
  while (p < end && IsSpace(*p)) p++;
  if (p == end) return FIELD_MISSING;
  bool neg = false;
  if (*p == '-' || *p == '+') {
    neg = *p == '-';
    p++;
  }
  const char *digits = p;
  while (*p == '0') p++;
  const char *significant = p;
  uint64_t v = 0;
  unsigned d;
  while ((d = static_cast<unsigned>(*p - '0')) < 10) {
    v = v * 10 + d;
    p++;
  }
  if (p == digits || (p < end && !IsSpace(*p))) return FIELD_NOT_A_NUMBER;
  if (p > end) return FIELD_NOT_A_NUMBER;
  if (p - significant > 10) return FIELD_RANGE;  // more than any 32-bit value holds
  int64_t s = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (s < lo || s > hi) return FIELD_RANGE;
  *out = s;
  return FIELD_OK;
}

const double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether a double lies exactly halfway between two adjacent floats (for values in
// the normal range of float): the 29 low bits of its mantissa are 1 followed by 28 0s.
inline bool IsFloatMidpoint(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return (bits & ((1ULL << 29) - 1)) == (1ULL << 28);
}

// The identity token, rounded to single precision exactly as strtof rounds it.
// Plain decimals of up to 15 significant digits take a fast path: the quotient of
// two exact doubles is correctly rounded, and rounding it once more to float gives
// strtof's result unless it lands on the midpoint between two floats, which is left
// to strtof, like exponents, hexadecimal, inf/nan and long digit strings.
inline int ScanFloat(const char *&p, const char *end, float *out) {
  while (p < end && IsSpace(*p)) p++;
  if (p == end) return FIELD_MISSING;
  const char *tok = p;
  const char *q = p;
  bool neg = false;
  if (*q == '+' || *q == '-') {
    neg = *q == '-';
    q++;
  }
  while (*q == '0') q++;
  const char *sig = q;
  uint64_t m = 0;
  unsigned d;
  while ((d = static_cast<unsigned>(*q - '0')) < 10) {
    m = m * 10 + d;
    q++;
  }
  int ndigits = static_cast<int>(q - sig);
  bool any = q > tok + (neg || *tok == '+');
  int frac = 0;
  if (q < end && *q == '.') {
    q++;
    const char *f0 = q;
    if (m == 0)
      while (*q == '0') q++;  // zeros right after the point only scale the value
    const char *fsig = q;
    while ((d = static_cast<unsigned>(*q - '0')) < 10) {
      m = m * 10 + d;
      q++;
    }
    frac = static_cast<int>(q - f0);
    ndigits += static_cast<int>(q - fsig);
    any = any || q > f0;
  }
  p = q;
  if (any && q <= end && (q == end || IsSpace(*q)) && ndigits <= 15 && frac <= 22) {
    double v = static_cast<double>(m) / kPow10[frac];
    if (v == 0.0 || (v >= 1e-30 && !IsFloatMidpoint(v))) {
      float f = static_cast<float>(v);
      *out = neg ? -f : f;
      return FIELD_OK;
    }
  }
  // Everything else goes through strtof on a terminated copy of the token.
  while (p < end && !IsSpace(*p)) p++;
  size_t n = static_cast<size_t>(p - tok);
  char small[64];
  std::string big;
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
  if (n == 0 || stop != text + n) return FIELD_NOT_A_NUMBER;
  if (!std::isfinite(f)) return FIELD_RANGE;
  *out = f;
  return FIELD_OK;
}

inline int Bad(int rc, int field, const char **why) {
  const fieldmessages_t &msg = Messages();
  *why = (rc == FIELD_MISSING ? msg.missing : rc == FIELD_NOT_A_NUMBER ? msg.notnumber : msg.range)[field].c_str();
  return OVL_BAD;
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

  const int64_t I32LO = INT32_MIN, I32HI = INT32_MAX, I16LO = INT16_MIN, I16HI = INT16_MAX;
  int64_t v;
  int rc;
#define OVL_INT_FIELD(index, lo, hi, dst)                      \
  if ((rc = ScanInt(p, end, lo, hi, &v)) != FIELD_OK) return Bad(rc, index, why); \
  dst = static_cast<decltype(dst)>(v);
  OVL_INT_FIELD(0, I32LO, I32HI, o->qid)
  OVL_INT_FIELD(1, I32LO, I32HI, o->tid)
  OVL_INT_FIELD(2, I32LO, I32HI, o->score)
  if ((rc = ScanFloat(p, end, &o->identity)) != FIELD_OK) return Bad(rc, 3, why);
  OVL_INT_FIELD(4, I16LO, I16HI, o->qstrand)
  OVL_INT_FIELD(5, I32LO, I32HI, o->qstart)
  OVL_INT_FIELD(6, I32LO, I32HI, o->qend)
  OVL_INT_FIELD(7, I32LO, I32HI, o->qlen)
  OVL_INT_FIELD(8, I16LO, I16HI, o->tstrand)
  OVL_INT_FIELD(9, I32LO, I32HI, o->tstart)
  OVL_INT_FIELD(10, I32LO, I32HI, o->tend)
  OVL_INT_FIELD(11, I32LO, I32HI, o->tlen)
#undef OVL_INT_FIELD
  while (p < end && IsSpace(*p)) p++;
  const char *type = p;
  while (p < end && !IsSpace(*p)) p++;
  if (p == type) return Bad(FIELD_MISSING, 12, why);
  if (static_cast<size_t>(p - type) > kMaxTypeWord) {
    *why = "field 13 (type word) is longer than 111 characters";
    return OVL_BAD;
  }
  // pci is a 16-bit count of hundredths; an identity beyond it is no percentage.
  float scaled = o->identity * 100.0f;
  if (!(scaled > -32769.0f && scaled < 32768.0f)) return Bad(FIELD_RANGE, 3, why);
  o->type = type;
  o->typelen = static_cast<size_t>(p - type);
  o->pci = static_cast<int16_t>(static_cast<int32_t>(scaled));
  return OVL_OK;
}

bool IsContainmentType(const ovlline_t *o) {
  // Type words are short ("overlap", "contains", "contained"): a plain search beats
  // the C library's memmem, which sets up tables per call.
  static const char kWord[] = "contain";
  const size_t n = sizeof kWord - 1;
  if (o->typelen < n) return false;
  const char *last = o->type + (o->typelen - n);
  for (const char *t = o->type; t <= last; t++)
    if (*t == 'c' && memcmp(t + 1, kWord + 1, n - 1) == 0) return true;
  return false;
}

void LineTooLong(const char *op, const char *path, long long lineno, size_t maxline) {
  fprintf(stderr, "%s/FATAL error: line %lld of file >%s< is longer than %zu characters\n", op,
          lineno, path, maxline);
  ExitProcess(1);
}

void ReadOutsideTable(const char *op, const char *path, long long lineno, int64_t id,
                      uint32_t max) {
  fprintf(stderr,
          "%s/FATAL error: line %lld of file >%s< names read %" PRId64
          ", which is not among the reads of the FASTA file (0 to %" PRIu32 ")\n",
          op, lineno, path, id, max);
  ExitProcess(1);
}

void MalformedOverlapLine(const char *op, const char *path, long long lineno, const char *why) {
  fprintf(stderr, "%s/FATAL error: malformed overlap line %lld of file >%s<: %s\n", op, lineno,
          path, why);
  ExitProcess(1);
}
