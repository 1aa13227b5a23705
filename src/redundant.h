// Redundant and double-linked overlaps: a partner read occurs at most once per read
// end (the longest overlap stays), then at most once per read (the longer of its 3'
// and 5' overlaps stays, the 3' one on a tie).
#ifndef OVSIFT_REDUNDANT_H
#define OVSIFT_REDUNDANT_H

#include <cstdint>

#include "readtable.h"
#include "stagectx.h"

// Sorts every list by decreasing length and removes the later overlaps with an
// already seen live partner; compacts.
stagedone_t TagRedundantOverlaps(seqovl_t *table, uint32_t max, const stagectx_t &cx = stagectx_t{});

// Sorts one list of read `self` (its `end` list, 3 or 5) and removes its redundant
// records; returns how many it removed.
long long TagRedundantOverlapsOneEnd(seqovl_t *table, ovllist_t *list, int32_t self = -1,
                                     removals_t *rec = nullptr, int end = 0);

// Removes (len 0) the shorter of two overlaps with the same partner at the two ends
// of a live read. Does not compact.
stagedone_t RemoveDoubleLinked(seqovl_t *table, uint32_t max, const stagectx_t &cx = stagectx_t{});

// Order of overlaps: length descending, then pci descending (qsort-style result).
int SortOnDecreasingOvlLen(const void *a, const void *b);

// Sorts a list in place by SortOnDecreasingOvlLen, keeping the order of equal records.
void SortListOnDecreasingOvlLen(ovllist_t *list);

#endif
