// minimap2's PAF ("pairwise mapping format"), the other overlap format the filter
// reads: one alignment a line, tab-separated, twelve mandatory columns
//   1 query name, 2 query length, 3 query start, 4 query end (0-based, end
//   exclusive), 5 strand ("+" or "-"), 6 target name, 7 target length, 8 target
//   start, 9 target end (on the target's forward strand), 10 matching bases,
//   11 alignment block length, 12 mapping quality,
// then SAM-like tags ("NM:i:12", "tp:A:P", ...), of which the filter reads NM:i:,
// the edit distance of the alignment.
//
// A PAF record stands for the FALCON overlap lines of its alignment (src/ovlfile.h),
// one from each read; PafRecordToLines makes them.
#ifndef OVSIFT_PAF_H
#define OVSIFT_PAF_H

#include <cstddef>
#include <cstdint>

#include "ovlfile.h"

// One scanned PAF line. Names point into the line text, not terminated.
struct pafrecord_t {
  const char *qname;  // query name
  size_t qnamelen;
  int32_t qlen;       // query length
  int32_t qstart;     // 0-based
  int32_t qend;       // exclusive
  char strand;        // '+' or '-'
  const char *tname;  // target name
  size_t tnamelen;
  int32_t tlen;
  int32_t tstart;     // on the target's forward strand, 0-based
  int32_t tend;       // exclusive
  int64_t matches;    // column 10: matching bases
  int64_t blocklen;   // column 11: alignment block length, gaps included
  int64_t mapq;       // column 12: mapping quality (255: missing)
  int64_t nm;         // the NM:i: tag (edit distance); -1 when the line has none
};

enum { PAF_OK = 0, PAF_BLANK, PAF_BAD };

// Scans one line (without its line feed). The byte after it, line[len], must be
// readable and not a digit: the line feed that ended it, or a terminating zero.
// Returns PAF_OK with *r filled, PAF_BLANK for a line of white space only, or
// PAF_BAD with *why saying what is wrong (a static text; the caller names the file
// and the line): fewer than 12 fields, an empty name, a number that is not one or
// that passes 2147483647 (lengths and coordinates) or 18 digits (the others), a
// strand other than "+"/"-", a start after its end, an end beyond its read's length,
// more matching bases than the block length, an NM:i: tag whose value is not a
// number. Tags other than the first NM:i: are not examined.
int ScanPafLine(const char *line, size_t len, pafrecord_t *r, const char **why);

// Whether a line is PAF by its look: at least 12 tab-separated fields, the names
// not empty, columns 2-4 and 7-12 decimal digits, column 5 "+" or "-". The caller
// asks it of the first line of a file that is not blank. Reads line[0, len) only.
bool IsPafLine(const char *line, size_t len);

// A record's reads must each have one length in the whole input. `*known` is the
// length that earlier records gave the read (-1: none yet; it becomes `len`).
// false, with *why naming the field (query length when `query`, else target
// length), when `len` differs from it.
bool PafReadLengthAgrees(int32_t *known, int32_t len, bool query, const char **why);

// Both reads of a record: the query's length, then the target's, as above. `qknown`
// and `tknown` are the same for a record of one read with itself, which must give it
// one length (*why says so otherwise).
bool PafRecordLengthsAgree(int32_t *qknown, int32_t qlen, int32_t *tknown, int32_t tlen, const char **why);

// The identity of a record's overlap lines, as FALCON's "%5.2f" prints it and its
// reader reads it back: `identity` as strtof reads the printed text, `pci` as
// ScanOverlapLine derives it (identity x 100 in single precision, truncated).
struct pafidentity_t {
  float identity;
  int16_t pci;
};
pafidentity_t PafIdentity(const pafrecord_t &r);

// What a record stands for.
struct paflines_t {
  ovlline_t line[2];  // line[0, count): the query read's line first, then the target's
  int count;
  bool self;          // query and target are the same read: nothing is made
  int internal;       // lines not made because their query reaches neither read end
};

// Default of --endslack: unaligned read ends of at most this many bases count as
// reached.
const int32_t kDefaultEndSlack = 100;

// Makes the FALCON lines of a record, exactly as ScanOverlapLine would give them
// from the lines that FALCON would print (see paf.cpp for the rules). `qid` and
// `tid` are the read numbers the caller gave the record's names; the same number
// marks a record of one read with itself. `endslack` >= 0. The type words point to
// static text. The record must have come from ScanPafLine.
void PafRecordToLines(const pafrecord_t &r, int32_t qid, int32_t tid, int32_t endslack,
                      paflines_t *out);

#endif
