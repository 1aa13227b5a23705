// Loading an overlap file into the read table.
#ifndef OVSIFT_OVERLAP_READER_H
#define OVSIFT_OVERLAP_READER_H

#include <cstdint>
#include <vector>

#include "ovlfile.h"
#include "readtable.h"

// Why the filtering load skips a line, in the order the rules are tried; LOAD_KEPT
// when it is loaded.
enum {
  LOAD_KEPT = 0,
  LOAD_SHORT_QUERY,    // query length below minseqlen
  LOAD_SHORT_TARGET,   // target length below minseqlen
  LOAD_CONTAINMENT,    // containment line
  LOAD_NO_ANCHOR,      // fewer than spemode of the two reads touch an anchor region
  LOAD_LOW_IDENTITY,   // identity below minpci
  LOAD_NEGATIVE_WING,  // target coordinates beyond the target
  LOAD_SHORT_OVERLAP,  // overlap length below minovl
  LOAD_OTHER_SLICE,    // coverage load: the two reads lie in different slices
};

// The thresholds of one load.
struct loadfilter_t {
  int mode;        // 0 filtering load, 2 with anchors, 1 coverage load
  int minovl;
  int minseqlen;
  float minpci;
  int spemode;
  UT_array **regions;  // anchor regions (mode 2)
};

// The first rule of the load that `o` fails, or LOAD_KEPT. Mode 0 and 2 apply, in
// order: both read lengths >= minseqlen, no containment line, (mode 2) the anchor
// test, identity >= minpci, target overhang >= 0, overlap length >= minovl. Mode 1
// keeps lines between reads of the same slice with overlap length >= minovl.
int LoadRejection(const ovlline_t &o, const loadfilter_t &f, const seqovl_t *table);

// Loads the overlaps of `path` into the end lists of their query reads, in file
// order. A line is filed at the query's 3' end when it reaches the query's last
// base, else at its 5' end when it starts at 0; otherwise (modes 0 and 2) the query
// read is removed and the line counted as unexpected (mode 1: filed at the 5' end).
// Writes "LoadOverlaps" progress, "Mode = %d", "# unexpected format: %d" and
// "# ovl loaded: %lld" on standard error. Ends the process on a malformed line or a
// read outside 0..max. When `infasta` is given (one bit per read identifier, set for
// the reads of the FASTA file), also warns once about the reads that overlap lines
// name and the FASTA file lacks. When `containments` is given, the file's
// containment lines are kept there in file order, unless they outnumber the loaded
// overlaps by more than kMaxExtraContainments (a file of little else): then it is
// left empty and *kept set to false, so that the file is read again for them.
void LoadOverlaps(const char *path, seqovl_t *table, uint32_t max, int minovl, int minseqlen,
                  UT_array **regions, int mode, float minpci, int spemode,
                  const std::vector<bool> *infasta = nullptr,
                  std::vector<containment_t> *containments = nullptr, bool *kept = nullptr);

const size_t kMaxExtraContainments = 1 << 20;

#endif
