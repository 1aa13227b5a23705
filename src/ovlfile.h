// The overlap line of FALCON's "preads.ovl", and reading an overlap file line by
// line. Thirteen fields separated by white space:
//   query id, target id, score, identity (percent), query strand, query start,
//   query end, query length, target strand, target start, target end,
//   target length, type word ("overlap", "contains", "contained", ...).
// Fields after the thirteenth are ignored. Recent FALCON versions end the file with
// a marker line "---", which holds no overlap.
#ifndef OVSIFT_OVLFILE_H
#define OVSIFT_OVLFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "general/hugevector.h"


// One scanned overlap line. `type` points into the line text.
struct ovlline_t {
  int32_t qid;      // query read
  int32_t tid;      // target read
  int32_t score;    // unused
  float identity;   // percent, as the C library's strtof rounds it
  int16_t qstrand;  // unused
  int32_t qstart;
  int32_t qend;
  int32_t qlen;
  int16_t tstrand;
  int32_t tstart;
  int32_t tend;
  int32_t tlen;
  const char *type;  // type word, not terminated
  size_t typelen;
  int16_t pci;       // identity x 100 in single precision, truncated
};

enum { OVL_OK = 0, OVL_BLANK, OVL_MARKER, OVL_BAD };

// Longest type word (the scan's 112-byte buffer).
const size_t kMaxTypeWord = 111;
// Longest overlap line, line feed excluded (the 100000-byte line buffer).
const size_t kMaxOverlapLine = 99998;

// Scans one line (without its line feed). The byte after it, line[len], must be
// readable and not a digit: the line feed that ended it, or a terminating zero. Returns OVL_OK with *o filled, OVL_BLANK
// for a line of white space only, OVL_MARKER for the end-of-file marker "---"
// (trailing white space allowed), or OVL_BAD with *why describing the fault.
int ScanOverlapLine(const char *line, size_t len, ovlline_t *o, const char **why);

// The query and target identifiers of a line when its first two fields are plain
// decimal numbers of at most 9 digits, each followed by white space; false
// otherwise (the line may still be good: ScanOverlapLine decides). Cheap: for passes
// that pass over lines by their reads alone.
inline bool PeekLineReads(const char *line, size_t len, uint32_t *qid, uint32_t *tid) {
  const char *p = line;
  const char *end = line + len;
  uint32_t ids[2];
  for (uint32_t &id : ids) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    const char *digits = p;
    uint32_t v = 0;
    while (p < end && static_cast<unsigned>(*p - '0') < 10 && p - digits < 9) {
      v = v * 10 + static_cast<uint32_t>(*p - '0');
      p++;
    }
    if (p == digits || p == end || (*p != ' ' && *p != '\t')) return false;
    id = v;
  }
  *qid = ids[0];
  *tid = ids[1];
  return true;
}

// Whether the type word contains "contain" ("contains", "contained").
bool IsContainmentType(const ovlline_t *o);

// The rules that every pass applies to an overlap line, in one place.

// Overlap length on the query (query end - query start), in 64 bits: the
// difference of two 32-bit fields cannot overflow there.
inline int64_t OverlapLength(const ovlline_t &o) { return static_cast<int64_t>(o.qend) - o.qstart; }

// The part of the target outside the overlap (target length + target start -
// target end): negative when the target's coordinates do not fit it.
inline int64_t RawWing(const ovlline_t &o) {
  return static_cast<int64_t>(o.tlen) + o.tstart - o.tend;
}

// The end of the query that a line reaches: 3 when it reaches the query's last base
// (even when it also starts at 0), else 5 when it starts at the first base, else 0.
inline int OverlapEnd(const ovlline_t &o) {
  if (o.qend == o.qlen) return 3;
  if (o.qstart == 0) return 5;
  return 0;
}

// A containment line read in full: "contained" says that the query lies inside the
// target, "contains" the reverse. The words are matched whole and case-sensitively.
struct containment_t {
  int32_t inner;
  int32_t outer;
};
// The containment lines of a load, kept in file order: as many as a tenth of its
// lines, in memory that grows without copying them.
typedef hugevector_t<containment_t> containments_t;
inline bool ContainmentOf(const ovlline_t &o, containment_t *k) {
  if (o.typelen == 9 && memcmp(o.type, "contained", 9) == 0) {
    *k = {o.qid, o.tid};
    return true;
  }
  if (o.typelen == 8 && memcmp(o.type, "contains", 8) == 0) {
    *k = {o.tid, o.qid};
    return true;
  }
  return false;
}

// The part of the loading filter that the dumps apply again: not a containment
// line, identity at least minpci, overlap length at least minovl.
inline bool PassesLineFilter(const ovlline_t &o, int minovl, float minpci) {
  return !IsContainmentType(&o) && !(o.identity < minpci) && OverlapLength(o) >= minovl;
}

// Fatal errors of a line of a text input naming reads (overlap and anchor-region
// files): the message names the operation, the file and the line; exit status 1.
[[noreturn]] void LineTooLong(const char *op, const char *path, long long lineno, size_t maxline);
[[noreturn]] void ReadOutsideTable(const char *op, const char *path, long long lineno, int64_t id,
                                   uint32_t max);
[[noreturn]] void MalformedOverlapLine(const char *op, const char *path, long long lineno,
                                       const char *why);

#endif
