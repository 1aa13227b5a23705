// Contained-read removal: reads that the overlap file reports as lying inside a read
// that passed the wing check, then reads whose overlaps all cover all but less than
// `minwing` of their bases. Only marks reads removed; the reciprocity cleanup that
// follows drops their overlaps.
#ifndef OVSIFT_CONTAINED_H
#define OVSIFT_CONTAINED_H

#include <cstdint>
#include <vector>

#include "ovlfile.h"
#include "ovlpass.h"
#include "readtable.h"
#include "stagectx.h"

// Reads the containment lines of `path` (the input overlap file: loading and dumps
// drop them) in file order, then runs the nearly-contained pass. Writes the two
// cumulative counts on standard error.
// When `known` is given, its lines stand for the file's containment lines (the load
// gathered them from the same file) and the file is not read again.
stagedone_t RemoveContained(const ovlinput_t &input, seqovl_t *table, uint32_t max, int minwing,
                            const stagectx_t &cx = stagectx_t{}, const passopts_t &pass = passopts_t{},
                            const containments_t *known = nullptr);

// The same over one file of FALCON lines.
stagedone_t RemoveContained(const char *path, seqovl_t *table, uint32_t max, int minwing,
                            const stagectx_t &cx = stagectx_t{}, const passopts_t &pass = passopts_t{},
                            const containments_t *known = nullptr);

#endif
