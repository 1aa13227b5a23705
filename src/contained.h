// Contained-read removal: reads that the overlap file reports as lying inside a read
// that passed the wing check, then reads whose overlaps all cover all but less than
// `minwing` of their bases. Only marks reads removed; the reciprocity cleanup that
// follows drops their overlaps.
#ifndef OVSIFT_CONTAINED_H
#define OVSIFT_CONTAINED_H

#include <cstdint>
#include <vector>

#include "ovlfile.h"

#include "readtable.h"

// Reads the containment lines of `path` (the input overlap file: loading and dumps
// drop them) in file order, then runs the nearly-contained pass. Writes the two
// cumulative counts on standard error.
// When `known` is given, its lines stand for the file's containment lines (the load
// gathered them from the same file) and the file is not read again.
void RemoveContained(const char *path, seqovl_t *table, uint32_t max, int minwing,
                     const std::vector<containment_t> *known = nullptr);

#endif
