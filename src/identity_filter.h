// Identity filter: at each read end, an overlap whose identity lies more than
// `deltapci` below the end's best identity is removed, unless the partner read holds
// the same overlap (same partner, identity within 0.09 %) close enough to the best
// of its own end.
#ifndef OVSIFT_IDENTITY_FILTER_H
#define OVSIFT_IDENTITY_FILTER_H

#include <cstdint>

#include "readtable.h"
#include "stagectx.h"

// Runs over every live read (3' list, then 5'), in identifier order on one thread
// (a read's test removes records of its partners), then compacts.
stagedone_t CleanupBasedOnIdentity(seqovl_t *table, uint32_t max, float deltapci,
                                   const stagectx_t &cx = stagectx_t{});

// Filters one list of read `self` (its `end` list, 3 or 5), whose best identity at
// that end is `best`; `delta` is deltapci in hundredths. Returns the overlaps it
// removed, records back included.
long long CleanupBasedOnIdentityOneEnd(seqovl_t *table, ovllist_t *list, int16_t best, int16_t delta,
                                       int32_t self, removals_t *rec = nullptr, int end = 0);

// 1 when `partner` holds an acceptable reciprocal record of `overlap` (an overlap of
// read `self`): searched in its 3' list, then its 5' list; a failing candidate is
// removed (len 0) on the way, and counted in *removed.
int CheckReciprocalIdentity(seqovl_t *table, int32_t partner, int32_t self,
                            const ovlwith_t *overlap, int16_t delta, removals_t *rec = nullptr,
                            long long *removed = nullptr);

// The same on one list of the partner (its `end` list), whose best identity at that
// end is `best`.
int CheckReciprocalIdentityOneEnd(ovllist_t *list, int16_t pci, int16_t delta, int32_t self,
                                  int16_t best, removals_t *rec = nullptr, int32_t partner = -1,
                                  int end = 0, long long *removed = nullptr);

// deltapci (percent) as hundredths in 16 bits, truncated.
int16_t IdentityDelta(float deltapci);

#endif
