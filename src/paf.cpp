#include "paf.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int kColumns = 12;

const char *const kColumnNames[kColumns] = {
    "query name",   "query length", "query start", "query end",
    "strand",       "target name",  "target length", "target start",
    "target end",   "matching bases", "block length", "mapping quality"};

// Per-column messages, built once: "field N (name) is missing ..." and so on.
struct pafmessages_t {
  std::string missing[kColumns], empty[kColumns], notnumber[kColumns], range[kColumns];
  pafmessages_t() {
    for (int i = 0; i < kColumns; i++) {
      std::string f = "field " + std::to_string(i + 1) + " (" + kColumnNames[i] + ")";
      missing[i] = f + " is missing: fewer than 12 tab-separated fields";
      empty[i] = f + " is empty";
      notnumber[i] = f + " is not a number";
      range[i] = f + " is out of range";
    }
  }
};
const pafmessages_t &Messages() {
  static const pafmessages_t m;
  return m;
}

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

enum { FIELD_OK = 0, FIELD_MISSING, FIELD_EMPTY, FIELD_NOT_A_NUMBER, FIELD_RANGE };

inline int Bad(int rc, int column, const char **why) {
  const pafmessages_t &m = Messages();
  const std::string *set = rc == FIELD_MISSING ? m.missing
                           : rc == FIELD_EMPTY ? m.empty
                           : rc == FIELD_NOT_A_NUMBER ? m.notnumber
                                                      : m.range;
  *why = set[column].c_str();
  return PAF_BAD;
}

// Moves p past the tab that ends the previous field; false at the end of the line.
inline bool NextField(const char *&p, const char *end) {
  if (p == end) return false;
  p++;  // the tab
  return true;
}

// The first tab from p on, or `end`: eight bytes at a time while they lie before
// `end` (a name is most often no longer than a word or two), then byte by byte.
inline const char *NextTab(const char *p, const char *end) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    w ^= kOnes * '\t';  // a tab byte becomes zero
    const uint64_t zero = (w - kOnes) & ~w & kHighs;  // the lowest mark is the first zero
    if (zero != 0) return p + __builtin_ctzll(zero) / 8;
  }
  while (p < end && *p != '\t') p++;
  return p;
}

// A name: the bytes up to the next tab or the end of the line, at least one.
inline int ScanName(const char *&p, const char *end, const char **name, size_t *len) {
  const char *stop = NextTab(p, end);
  if (stop == p) return FIELD_EMPTY;
  *name = p;
  *len = static_cast<size_t>(stop - p);
  p = stop;
  return FIELD_OK;
}

// Unsigned decimal digits, ending at a tab or at the end of the line, with a value
// of at most `hi`. The byte at `end` is a tab or not a digit (the scan's contract),
// so the digit loop needs no bound of its own.
__attribute__((always_inline)) inline int ScanCount(const char *&p, const char *end, int64_t hi, int64_t *out) {
  const char *digits = p;
  while (*p == '0') p++;
  const char *significant = p;
  uint64_t v = 0;
  unsigned d;
  while ((d = static_cast<unsigned>(*p - '0')) < 10) {
    v = v * 10 + d;  // may wrap beyond 18 digits, which the range check refuses
    p++;
  }
  if (p == digits || (p < end && *p != '\t')) return FIELD_NOT_A_NUMBER;
  if (p - significant > 18 || static_cast<int64_t>(v) > hi) return FIELD_RANGE;
  *out = static_cast<int64_t>(v);
  return FIELD_OK;
}

const int64_t kMaxCount = 999999999999999999;  // 18 digits

// Whether the five bytes at p are "NM:i:": one word of four and a byte, where a
// call to memcmp for five bytes would cost more than the compare.
inline bool IsNmTag(const char *p) {
  uint32_t w, tag;
  memcpy(&w, p, 4);
  memcpy(&tag, "NM:i", 4);
  return w == tag && p[4] == ':';
}

// The first NM:i: tag among the fields from p on (each begins after a tab): its
// value, -1 when there is none. false when its value is not a number.
bool ScanNmTag(const char *p, const char *end, int64_t *nm) {
  *nm = -1;
  while (p < end) {
    p++;  // the tab before the field
    // The tag's value ends at the field's end: digits up to a tab or the line's end.
    if (end - p >= 5 && IsNmTag(p)) {
      const char *q = p + 5;
      int64_t v;
      if (ScanCount(q, end, kMaxCount, &v) != FIELD_OK) return false;
      *nm = v;
      return true;
    }
    const char *tab = static_cast<const char *>(memchr(p, '\t', static_cast<size_t>(end - p)));
    p = tab != nullptr ? tab : end;
  }
  return true;
}

}  // namespace

int ScanPafLine(const char *line, size_t len, pafrecord_t *r, const char **why) {
  const char *p = line;
  const char *end = line + len;
  const char *first = p;
  while (first < end && IsSpace(*first)) first++;
  if (first == end) return PAF_BLANK;

  int64_t v;
  int rc;
#define PAF_NAME_FIELD(column, name, namelen)                                    \
  if ((rc = ScanName(p, end, &r->name, &r->namelen)) != FIELD_OK) return Bad(rc, column, why);
#define PAF_COUNT_FIELD(column, hi, dst)                                           \
  if (!NextField(p, end)) return Bad(FIELD_MISSING, column, why);                 \
  if ((rc = ScanCount(p, end, hi, &v)) != FIELD_OK) return Bad(rc, column, why); \
  r->dst = static_cast<decltype(r->dst)>(v);
  PAF_NAME_FIELD(0, qname, qnamelen)
  PAF_COUNT_FIELD(1, INT32_MAX, qlen)
  PAF_COUNT_FIELD(2, INT32_MAX, qstart)
  PAF_COUNT_FIELD(3, INT32_MAX, qend)
  if (!NextField(p, end)) return Bad(FIELD_MISSING, 4, why);
  if (end - p < 1 || (p[0] != '+' && p[0] != '-') || (end - p > 1 && p[1] != '\t')) {
    *why = "field 5 (strand) is neither + nor -";
    return PAF_BAD;
  }
  r->strand = *p++;
  if (!NextField(p, end)) return Bad(FIELD_MISSING, 5, why);
  PAF_NAME_FIELD(5, tname, tnamelen)
  PAF_COUNT_FIELD(6, INT32_MAX, tlen)
  PAF_COUNT_FIELD(7, INT32_MAX, tstart)
  PAF_COUNT_FIELD(8, INT32_MAX, tend)
  PAF_COUNT_FIELD(9, kMaxCount, matches)
  PAF_COUNT_FIELD(10, kMaxCount, blocklen)
  PAF_COUNT_FIELD(11, kMaxCount, mapq)
#undef PAF_NAME_FIELD
#undef PAF_COUNT_FIELD
  if (!ScanNmTag(p, end, &r->nm)) {
    *why = "the NM:i: tag is not a number";
    return PAF_BAD;
  }
  if (r->qstart > r->qend) {
    *why = "the query start (field 3) is after the query end (field 4)";
    return PAF_BAD;
  }
  if (r->qend > r->qlen) {
    *why = "the query end (field 4) is beyond the query length (field 2)";
    return PAF_BAD;
  }
  if (r->tstart > r->tend) {
    *why = "the target start (field 8) is after the target end (field 9)";
    return PAF_BAD;
  }
  if (r->tend > r->tlen) {
    *why = "the target end (field 9) is beyond the target length (field 7)";
    return PAF_BAD;
  }
  // More matching bases than alignment columns: the identity would pass 100 %.
  if (r->matches > r->blocklen) {
    *why = "the matching bases (field 10) outnumber the block length (field 11)";
    return PAF_BAD;
  }
  return PAF_OK;
}

bool IsPafLine(const char *line, size_t len) {
  const char *p = line;
  const char *end = line + len;
  for (int column = 0; column < kColumns; column++) {
    if (column > 0) {
      if (p == end) return false;
      p++;  // the tab
    }
    const char *tab = static_cast<const char *>(memchr(p, '\t', static_cast<size_t>(end - p)));
    const char *stop = tab != nullptr ? tab : end;
    if (stop == p) return false;
    if (column == 4) {
      if (stop - p != 1 || (*p != '+' && *p != '-')) return false;
    } else if (column != 0 && column != 5) {
      for (const char *q = p; q < stop; q++)
        if (!IsDigit(*q)) return false;
    }
    p = stop;
  }
  return true;
}

bool PafReadLengthAgrees(int32_t *known, int32_t len, bool query, const char **why) {
  if (*known < 0) {
    *known = len;
    return true;
  }
  if (*known == len) return true;
  *why = query ? "field 2 (query length) differs from the length an earlier line gave the read"
               : "field 7 (target length) differs from the length an earlier line gave the read";
  return false;
}

bool PafRecordLengthsAgree(int32_t *qknown, int32_t qlen, int32_t *tknown, int32_t tlen, const char **why) {
  if (qknown == tknown && qlen != tlen) {
    *why = "field 7 (target length) differs from field 2 (query length) of the same read";
    return false;
  }
  return PafReadLengthAgrees(qknown, qlen, true, why) && PafReadLengthAgrees(tknown, tlen, false, why);
}

namespace {

// The identity and pci of a number of hundredths: correctly rounded to double, then to
// float, the same float as strtof gives for every value of 0.00 to 100.00 (a test goes
// through them all); pci = that float x 100 in single precision, truncated.
pafidentity_t IdentityOf(long long hundredths) {
  pafidentity_t id;
  id.identity = static_cast<float>(static_cast<double>(hundredths) / 100.0);
  const float pct = id.identity * 100.0f;
  id.pci = static_cast<int16_t>(static_cast<int32_t>(pct));
  return id;
}

// Every value an identity of 0 to 100 % can take, made once: a record costs a lookup
// instead of a division.
const long long kMaxHundredths = 10000;
struct identitytable_t {
  pafidentity_t of[kMaxHundredths + 1];
  identitytable_t() {
    for (long long h = 0; h <= kMaxHundredths; h++) of[h] = IdentityOf(h);
  }
};
const identitytable_t &IdentityTable() {
  static const identitytable_t table;
  return table;
}

}  // namespace

// The rules by which a PAF record becomes FALCON overlap lines.
//
// Identity. With an NM:i: tag, FALCON's own formula, 100 - 200 x NM / (query span +
// target span), on the spans of the record as minimap2 wrote it; without one,
// 100 x matching bases / block length. Below 0 it is 0; an alignment of no bases
// has identity 0. The value is then rounded to two decimals as FALCON's "%5.2f"
// prints it (the binary value rounded, ties to even), and used as that text reads
// back: as strtof reads it, and pci = identity x 100 in single precision, truncated.
pafidentity_t PafIdentity(const pafrecord_t &r) {
  double d = 0.0;
  if (r.nm >= 0) {
    const int64_t spans = (static_cast<int64_t>(r.qend) - r.qstart) + (static_cast<int64_t>(r.tend) - r.tstart);
    if (spans > 0) d = 100.0 - 200.0 * static_cast<double>(r.nm) / static_cast<double>(spans);
  } else if (r.blocklen > 0) {
    d = 100.0 * static_cast<double>(r.matches) / static_cast<double>(r.blocklen);
  }
  if (d < 0.0) d = 0.0;
  // Hundredths as printf rounds them. d x 100 in double lies within 1e-11 of the
  // exact product for d <= 100, so only a product within 1e-6 of a half can round
  // the other way: printf itself decides those.
  double scaled = d * 100.0;
  double whole = std::floor(scaled);
  double frac = scaled - whole;
  long long hundredths;
  if (std::fabs(frac - 0.5) < 1e-6) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", d);
    char *point = strchr(text, '.');
    hundredths = strtoll(text, nullptr, 10) * 100 + strtoll(point + 1, nullptr, 10);
  } else {
    hundredths = static_cast<long long>(whole) + (frac > 0.5 ? 1 : 0);
  }
  if (hundredths >= 0 && hundredths <= kMaxHundredths) return IdentityTable().of[hundredths];
  return IdentityOf(hundredths);
}

namespace {

// Unaligned bases at the two sides of an alignment.
struct ends_t {
  int64_t qleft, qright;  // query bases before its start, after its end
  int64_t tleft, tright;  // the same on the target, forward strand
};

// End slack on one side of the alignment, where the query's `q` unaligned bases face
// the target's `t`: when the smaller, m, is at most `slack`, both shrink by m (the
// alignment runs on to the nearer read end); then each that is at most `slack` is
// taken as reached.
void Slack(int64_t *q, int64_t *t, int64_t slack) {
  const int64_t m = *q < *t ? *q : *t;
  if (m <= slack) {
    *q -= m;
    *t -= m;
  }
  if (*q <= slack) *q = 0;
  if (*t <= slack) *t = 0;
}

// The type word of the line from read A with partner B: A contains B when B is
// covered whole and A is not or is longer; A is contained when A is covered whole
// and B is not or is longer; otherwise a plain overlap.
const char *TypeWord(bool awhole, int32_t alen, bool bwhole, int32_t blen, size_t *len) {
  static const char kContains[] = "contains";
  static const char kContained[] = "contained";
  static const char kOverlap[] = "overlap";
  if (bwhole && (!awhole || alen > blen)) {
    *len = sizeof kContains - 1;
    return kContains;
  }
  if (awhole && (!bwhole || blen > alen)) {
    *len = sizeof kContained - 1;
    return kContained;
  }
  *len = sizeof kOverlap - 1;
  return kOverlap;
}

// The line from read A (query of the line) against read B. Coordinates of both on
// their forward strands; the strand is B's relative to A. score = -(B's span).
void MakeLine(int32_t aid, int32_t alen, int64_t astart, int64_t aend, int32_t bid, int32_t blen,
              int64_t bstart, int64_t bend, int16_t strand, const pafidentity_t &id,
              ovlline_t *o) {
  o->qid = aid;
  o->tid = bid;
  o->score = static_cast<int32_t>(-(bend - bstart));
  o->identity = id.identity;
  o->qstrand = 0;
  o->qstart = static_cast<int32_t>(astart);
  o->qend = static_cast<int32_t>(aend);
  o->qlen = alen;
  o->tstrand = strand;
  o->tstart = static_cast<int32_t>(bstart);
  o->tend = static_cast<int32_t>(bend);
  o->tlen = blen;
  const bool awhole = astart == 0 && aend == alen;
  const bool bwhole = bstart == 0 && bend == blen;
  o->type = TypeWord(awhole, alen, bwhole, blen, &o->typelen);
  o->pci = id.pci;
}

}  // namespace

// A record stands for two FALCON lines, one from each read:
// - a record of one read with itself makes none (counted by the caller);
// - end slack: on each side of the alignment (for a "-" record the query's left side
//   faces the target's right side), Slack above;
// - the line from the query read: query start, end and length; target strand 0 for
//   "+" and 1 for "-"; target start and end on its forward strand, after the slack;
//   target length; type word by TypeWord; score -(target span); identity by
//   PafIdentity. It is not made when the query reaches neither of its ends after the
//   slack (an internal match, counted);
// - the line from the target read: the same with the roles swapped;
// - the query read's line first, then the target read's.
void PafRecordToLines(const pafrecord_t &r, int32_t qid, int32_t tid, int32_t endslack,
                      paflines_t *out) {
  out->count = 0;
  out->internal = 0;
  out->self = qid == tid;
  if (out->self) return;
  const int64_t slack = endslack;
  ends_t e = {r.qstart, static_cast<int64_t>(r.qlen) - r.qend, r.tstart,
              static_cast<int64_t>(r.tlen) - r.tend};
  const bool reverse = r.strand == '-';
  if (!reverse) {
    Slack(&e.qleft, &e.tleft, slack);
    Slack(&e.qright, &e.tright, slack);
  } else {
    Slack(&e.qleft, &e.tright, slack);
    Slack(&e.qright, &e.tleft, slack);
  }
  const int64_t qs = e.qleft, qe = r.qlen - e.qright;
  const int64_t ts = e.tleft, te = r.tlen - e.tright;
  const int16_t strand = reverse ? 1 : 0;
  const pafidentity_t id = PafIdentity(r);
  if (qs == 0 || qe == r.qlen)
    MakeLine(qid, r.qlen, qs, qe, tid, r.tlen, ts, te, strand, id, &out->line[out->count++]);
  else
    out->internal++;
  if (ts == 0 || te == r.tlen)
    MakeLine(tid, r.tlen, ts, te, qid, r.qlen, qs, qe, strand, id, &out->line[out->count++]);
  else
    out->internal++;
}
