// Wing check: every read end must be extended by some live partner read by at
// least `minwing` bases (the wing of an overlap: the partner's part outside the
// overlap, capped at the overlap length). Reads that fail are removed, the wings
// recomputed without them, until a pass removes nothing.
#ifndef OVSIFT_WINGS_H
#define OVSIFT_WINGS_H

#include <cstdint>

#include "readtable.h"
#include "stagectx.h"

// Computes wing3 and wing5 of every live read.
void InitWings(seqovl_t *table, uint32_t max, const stagectx_t &cx = stagectx_t{});

// Largest min(len, wing) over the overlaps of `list` with a live partner; 0 if none.
int InitWingsOneEnd(const seqovl_t *table, const ovllist_t *list);

// One test pass: reads with a wing below minwing are removed, the others get status
// 2. Returns the number removed.
int KeepSequencesAboveMinwing(seqovl_t *table, uint32_t max, int minwing);

// Test passes and recomputations until a pass removes nothing, one
// "CheckOverlaps iteration=..." line per pass; then compacts.
stagedone_t IterativeCheckOfWings(seqovl_t *table, uint32_t max, int minwing,
                                  const stagectx_t &cx = stagectx_t{});

#endif
