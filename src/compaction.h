// List compaction: applies the removal marks of the filter stages.
#ifndef OVSIFT_COMPACTION_H
#define OVSIFT_COMPACTION_H

#include <cstdint>

#include "readtable.h"

// Drops from every live read's lists the overlaps whose length is not positive,
// whose partner is removed, or (selectedOnly) whose flag is not 1; empties the
// lists of removed reads; then removes every read that is absent or lacks an
// overlap at one end. Writes "# sequences=%d" and returns the number of surviving
// reads; when none survives, writes the stop message and ends the process with
// status 0. One call does not iterate to a fixed point.
int CompressListOfOverlaps(seqovl_t *table, uint32_t max, int selectedOnly);

// Compacts one list in place, keeping the order of the kept overlaps.
void CompressListOfOverlapsOneEnd(const seqovl_t *table, UT_array *list, int selectedOnly);

#endif
