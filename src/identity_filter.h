// Identity filter: at each read end, an overlap whose identity lies more than
// `deltapci` below the end's best identity is removed, unless the partner read holds
// the same overlap (same partner, identity within 0.09 %) close enough to the best
// of its own end.
#ifndef OVSIFT_IDENTITY_FILTER_H
#define OVSIFT_IDENTITY_FILTER_H

#include <cstdint>

#include "readtable.h"

// Runs over every live read (3' list, then 5'), then compacts; returns the number of
// surviving reads. `minpci` is not used.
int CleanupBasedOnIdentity(seqovl_t *table, uint32_t max, float minpci, float deltapci);

// Filters one list of read `self`, whose best identity at that end is `best`;
// `delta` is deltapci in hundredths.
void CleanupBasedOnIdentityOneEnd(seqovl_t *table, UT_array *list, int16_t best, int16_t delta,
                                  int32_t self);

// 1 when `partner` holds an acceptable reciprocal record of `overlap` (an overlap of
// read `self`): searched in its 3' list, then its 5' list; a failing candidate is
// removed (len 0) on the way.
int CheckReciprocalIdentity(seqovl_t *table, int32_t partner, int32_t self,
                            const ovlwith_t *overlap, int16_t delta);

// The same on one list of the partner, whose best identity at that end is `best`.
int CheckReciprocalIdentityOneEnd(UT_array *list, int16_t pci, int16_t delta, int32_t self,
                                  int16_t best);

// deltapci (percent) as hundredths in 16 bits, truncated.
int16_t IdentityDelta(float deltapci);

#endif
