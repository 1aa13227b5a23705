// Best-overlap validation: at each read end the longest overlap is the best; another
// overlap of the end is kept when its partner also overlaps the best one's partner.
// Reads decide in decreasing portance (length plus both wings); every overlap a read
// keeps is marked selected in its partner's lists too, and stays there untested.
#ifndef OVSIFT_VALIDATION_H
#define OVSIFT_VALIDATION_H

#include <cstdint>

#include "readtable.h"
#include "stagectx.h"

// One entry of the validation order.
struct portance_t {
  int32_t id;        // read identifier
  int32_t portance;  // seqlen + wing3 + wing5
};

// Allocates `count` entries (the count of the compaction just before), fills them
// with the live reads in increasing identifier order and sorts them by decreasing
// portance, keeping identifier order among equals.
void InitPortance(portance_t **order, int count, const seqovl_t *table, uint32_t max);

// Order of entries: portance descending (qsort-style result).
int SortPortanceDecreasing(const void *a, const void *b);

// Validates the 3' then the 5' list of every read of the order that is not removed,
// writing one trace line per overlap; then compacts keeping only selected overlaps
// and returns the number of surviving reads.
stagedone_t ValidateOverlaps(seqovl_t *table, uint32_t max, const portance_t *order, int count,
                             const stagectx_t &cx = stagectx_t{});

// Validates one list of read `self`; `label` is "3" or "5".
void ValidateOverlapsOneEnd(seqovl_t *table, ovllist_t *list, int32_t self, const char *label,
                            removals_t *rec = nullptr);

#endif
