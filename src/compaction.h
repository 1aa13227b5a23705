// List compaction: applies the removal marks of the filter stages.
#ifndef OVSIFT_COMPACTION_H
#define OVSIFT_COMPACTION_H

#include <cstdint>

#include "readtable.h"
#include "stagectx.h"

// Drops from every live read's lists the overlaps whose length is not positive,
// whose partner is removed, or (selectedOnly) whose flag is not 1; empties the
// lists of removed reads; then removes every read that is absent or lacks an
// overlap at one end. Returns the number of surviving reads, after writing
// "# sequences=%d", or, when none survives, 0 after writing the stop message: the
// caller ends the run. One call does not iterate to a fixed point. *clean (when
// given) says whether the removals after the lists were compacted changed no read's
// status: then every overlap left in a surviving read's lists is held (its length
// positive, its partner surviving). `compacted`: the lists are known clean already
// (the last call said so, and nothing changed them since) and selectedOnly is 0, so
// that no overlap can go: only the reads are counted. *held (when given) gets the
// overlaps left in the surviving reads' lists: with *clean, the overlaps the table
// holds.
int CompressListOfOverlaps(seqovl_t *table, uint32_t max, int selectedOnly, const stagectx_t &cx = stagectx_t{},
                           bool *clean = nullptr, bool compacted = false, long long *held = nullptr);

// Compacts one list of read `self` (its `end` list, 3 or 5) in place, keeping the
// order of the kept overlaps. With a removal record, records the overlaps dropped
// for a removed partner or for not being selected.
void CompressListOfOverlapsOneEnd(const seqovl_t *table, ovllist_t *list, int selectedOnly,
                                  removals_t *rec = nullptr, int32_t self = -1, int end = 0);

#endif
