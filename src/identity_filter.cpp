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

int16_t IdentityDelta(float deltapci) {
  float scaled = deltapci * 100.0f;
  // Out-of-range values are clamped before the conversion, which would be undefined.
  if (!(scaled > -2147483648.0f)) scaled = -2147483648.0f;
  if (scaled > 2147483520.0f) scaled = 2147483520.0f;
  return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

int CheckReciprocalIdentityOneEnd(UT_array *list, int16_t pci, int16_t delta, int32_t self,
                                  int16_t best) {
  ovlwith_t *e = OvlData(list);
  for (unsigned i = 0; i < list->i; i++) {
    if (e[i].id != self) continue;
    int diff = e[i].pci - pci;
    if (diff < -9 || diff > 9) continue;
    if (e[i].pci >= Threshold(best, delta) && e[i].len != 0) return 1;
    e[i].len = 0;
    return 0;
  }
  return 0;
}

int CheckReciprocalIdentity(seqovl_t *table, int32_t partner, int32_t self,
                            const ovlwith_t *overlap, int16_t delta) {
  seqovl_t &b = table[partner];
  if (b.status == -1) return 0;
  const int16_t pci = overlap->pci;
  if (CheckReciprocalIdentityOneEnd(b.ovl3, pci, delta, self, b.bestpci3)) return 1;
  return CheckReciprocalIdentityOneEnd(b.ovl5, pci, delta, self, b.bestpci5);
}

void CleanupBasedOnIdentityOneEnd(seqovl_t *table, UT_array *list, int16_t best, int16_t delta,
                                  int32_t self) {
  const int16_t threshold = Threshold(best, delta);
  ovlwith_t *e = OvlData(list);
  for (unsigned i = 0; i < list->i; i++) {
    if (e[i].len <= 0) continue;
    if (!(e[i].pci < threshold)) continue;
    if (!CheckReciprocalIdentity(table, e[i].id, self, &e[i], delta)) e[i].len = 0;
  }
}

int CleanupBasedOnIdentity(seqovl_t *table, uint32_t max, float /*minpci*/, float deltapci) {
  Date("CleanupBasedOnIdentity");
  const int16_t delta = IdentityDelta(deltapci);
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &a = table[id];
    if (a.seqlen == 0 || a.status == -1) continue;
    CleanupBasedOnIdentityOneEnd(table, a.ovl3, a.bestpci3, delta, static_cast<int32_t>(id));
    CleanupBasedOnIdentityOneEnd(table, a.ovl5, a.bestpci5, delta, static_cast<int32_t>(id));
  }
  return CompressListOfOverlaps(table, max, 0);
}
