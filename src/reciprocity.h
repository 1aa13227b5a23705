// Reciprocity: an overlap of read A with read B survives only when B is not
// removed and lists an overlap with A (at either end, whatever its state).
#ifndef OVSIFT_RECIPROCITY_H
#define OVSIFT_RECIPROCITY_H

#include <cstdint>

#include "readtable.h"
#include "stagectx.h"

// Removes (len 0, flag -1) every non-reciprocal overlap of every live read, then
// compacts.
stagedone_t CleanupNoReciprocal(seqovl_t *table, uint32_t max, const stagectx_t &cx = stagectx_t{});

// The same for one list of read `self` (its `end` list, 3 or 5); returns the
// overlaps of positive length it removed.
long long CleanupNoReciprocalOneEnd(seqovl_t *table, ovllist_t *list, int32_t self,
                                    removals_t *rec = nullptr, int end = 0);

// 1 when `partner` is not removed and one of its lists (3' first) names `self`.
int IsReciprocal(const seqovl_t *table, int32_t partner, int32_t self);

// 1 when some overlap of `list` has partner `id`.
int HasOverlapWithOneEnd(const ovllist_t *list, int32_t id);

// Unless `partner` is removed, sets flag 1 on every overlap of its lists (3' then 5')
// whose partner is `self`.
void SelectReciprocalOverlap(seqovl_t *table, int32_t partner, int32_t self);

#endif
