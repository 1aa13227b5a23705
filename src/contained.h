// Contained-read removal: reads that the overlap file reports as lying inside a read
// that passed the wing check, then reads whose overlaps all cover all but less than
// `minwing` of their bases. Only marks reads removed; the reciprocity cleanup that
// follows drops their overlaps.
#ifndef OVSIFT_CONTAINED_H
#define OVSIFT_CONTAINED_H

#include <cstdint>

#include "readtable.h"

// Reads the containment lines of `path` (the input overlap file: loading and dumps
// drop them) in file order, then runs the nearly-contained pass. Writes the two
// cumulative counts on standard error.
void RemoveContained(const char *path, seqovl_t *table, uint32_t max, int minwing);

#endif
