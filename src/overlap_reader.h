// Loading an overlap file into the read table.
#ifndef OVSIFT_OVERLAP_READER_H
#define OVSIFT_OVERLAP_READER_H

#include <cstdint>

#include "readtable.h"

// Loads the overlaps of `path` into the end lists of their query reads.
// Mode 0: the filtering load (both read lengths >= minseqlen, no containment
// line, identity >= minpci, target overhang >= 0, overlap length >= minovl).
// Mode 2: mode 0 plus the anchor test (at least `spemode` of the two reads touch
// one of their anchor regions). Mode 1: the coverage load of the anchor
// computation: only reads of the same slice, overlap length >= minovl.
// A line is filed at the query's 3' end when it reaches the query's last base, else
// at its 5' end when it starts at 0; otherwise (modes 0 and 2) the query read is
// removed and the line counted as unexpected (mode 1: filed at the 5' end).
// Writes "LoadOverlaps" progress, "Mode = %d", "# unexpected format: %d" and
// "# ovl loaded: %lld" on standard error. Ends the process on a malformed line or a
// read outside 0..max.
void LoadOverlaps(const char *path, seqovl_t *table, uint32_t max, int minovl, int minseqlen,
                  UT_array **regions, int mode, float minpci, int spemode);

#endif
