/*
 * Drops overlaps whose identity falls too far below the best at their read end, unless the
 * partner's record of the same overlap is good enough there. CleanupBasedOnIdentity walks the
 * table, the one-end function tests each list, and the reciprocal checks search the partner's two
 * lists. A removal only sets len to 0, so the lists keep their shape while they are walked, and
 * one compaction at the end deals with the marked records. The best identities are read but not
 * updated, so the thresholds hold still throughout.
 */
#include "identity_filter.h"

#include <cmath>

#include "compaction.h"
#include "general/runlog.h"

namespace {

// Identities and thresholds are 16-bit quantities; best - delta wraps as they do.
inline int16_t Threshold(int16_t best, int16_t delta) {
  return static_cast<int16_t>(best - delta);
}

}  // namespace

// 0.5 percent gives 50. NaN fails the first comparison and takes the lower clamp, whose low 16
// bits are 0.
int16_t IdentityDelta(float deltapci) {
  float scaled = deltapci * 100.0f;
  // Out-of-range values are clamped before the conversion, which would be undefined.
  if (!(scaled > -2147483648.0f)) scaled = -2147483648.0f;
  // The largest float below 2^31; the next one up would not fit in int32_t.
  if (scaled > 2147483520.0f) scaled = 2147483520.0f;
  return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

// The first record of self with an identity within 9 hundredths decides, and later ones are not
// looked at. For pci 9950, a record at 9941 matches and one at 9940 does not.
int CheckReciprocalIdentityOneEnd(ovllist_t *list, int16_t pci, int16_t delta, int32_t self,
                                  int16_t best, removals_t *rec, int32_t partner, int end,
                                  long long *removed) {
  ovlwith_t *e = OvlData(list);
  for (unsigned i = 0; i < list->i; i++) {
    if (e[i].id != self) continue;
    int diff = e[i].pci - pci;
    if (diff < -9 || diff > 9) continue;
    if (e[i].pci >= Threshold(best, delta) && e[i].len != 0) return 1;
    // A record already at len 0 was counted when it was removed, so it is not counted again.
    if (e[i].len > 0) {
      if (rec != nullptr)
        RecordOverlap(rec, RULE_BACK_BELOW_BEST, partner, end, e[i], e[i].pci, Threshold(best, delta));
      if (removed != nullptr) ++*removed;
    }
    e[i].len = 0;
    return 0;
  }
  return 0;
}

int CheckReciprocalIdentity(seqovl_t *table, int32_t partner, int32_t self,
                            const ovlwith_t *overlap, int16_t delta, removals_t *rec,
                            long long *removed) {
  seqovl_t &b = table[partner];
  if (b.status == kRemoved) return 0;
  const int16_t pci = overlap->pci;
  // An acceptable 3' record leaves the 5' list untouched; a failing one is removed and the 5' list
  // is still searched.
  if (CheckReciprocalIdentityOneEnd(b.ovl3, pci, delta, self, b.bestpci3, rec, partner, 3, removed))
    return 1;
  return CheckReciprocalIdentityOneEnd(b.ovl5, pci, delta, self, b.bestpci5, rec, partner, 5, removed);
}

long long CleanupBasedOnIdentityOneEnd(seqovl_t *table, ovllist_t *list, int16_t best, int16_t delta,
                                       int32_t self, removals_t *rec, int end) {
  const int16_t threshold = Threshold(best, delta);
  ovlwith_t *e = OvlData(list);
  long long removed = 0;
  for (unsigned i = 0; i < list->i; i++) {
    if (e[i].len <= 0) continue;
    // With best 9950 and delta 50 the threshold is 9900: 9900 stays, while 9899 needs the
    // partner's support.
    if (!(e[i].pci < threshold)) continue;
    if (CheckReciprocalIdentity(table, e[i].id, self, &e[i], delta, rec, &removed)) continue;
    if (rec != nullptr) RecordOverlap(rec, RULE_BELOW_BEST, self, end, e[i], e[i].pci, threshold);
    e[i].len = 0;
    removed++;
  }
  return removed;
}

stagedone_t CleanupBasedOnIdentity(seqovl_t *table, uint32_t max, float deltapci, const stagectx_t &cx) {
  Date("CleanupBasedOnIdentity");
  stagedone_t done;
  const int16_t delta = IdentityDelta(deltapci);
  // The 64-bit counter lets the loop end even when max is the largest uint32_t.
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &a = table[id];
    if (a.seqlen == 0 || a.status == kRemoved) continue;
    done.overlaps += CleanupBasedOnIdentityOneEnd(table, a.ovl3, a.bestpci3, delta,
                                                  static_cast<int32_t>(id), cx.removals, 3);
    done.overlaps += CleanupBasedOnIdentityOneEnd(table, a.ovl5, a.bestpci5, delta,
                                                  static_cast<int32_t>(id), cx.removals, 5);
  }
  done.live = CompressListOfOverlaps(table, max, 0, cx, &done.clean, false, &done.held);
  return done;
}
