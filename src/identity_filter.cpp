#include "identity_filter.h"

#include <cmath>

#include "compaction.h"
#include "explain.h"
#include "general/runlog.h"

namespace {

// Identities and thresholds are 16-bit quantities; best - delta wraps as they do.
inline int16_t Threshold(int16_t best, int16_t delta) {
  return static_cast<int16_t>(best - delta);
}

// Says, for the named reads, what CheckReciprocalIdentity is about to do with the
// overlap `p` of read `self` (identity below the end's threshold): it is read before
// the check runs, since the check removes the failing records back that it meets.
void ExplainIdentityCheck(const seqovl_t *table, int32_t self, const UT_array *list,
                          const ovlwith_t &p, int16_t best, int16_t delta) {
  const int32_t b = p.id;
  const seqovl_t &rb = table[b];
  std::string why = ExplainFormat("identity %s < best %s - delta %s = %s at this end, and ",
                                  ExplainPci(p.pci).c_str(), ExplainPci(best).c_str(),
                                  ExplainPci(delta).c_str(), ExplainPci(Threshold(best, delta)).c_str());
  std::string back;
  if (rb.status == -1) {
    back = ExplainFormat("read %d is removed", b);
  } else {
    for (const UT_array *blist : {rb.ovl3, rb.ovl5}) {
      const char bend = blist == rb.ovl3 ? '3' : '5';
      const int16_t bbest = blist == rb.ovl3 ? rb.bestpci3 : rb.bestpci5;
      const ovlwith_t *e = OvlData(blist);
      for (unsigned i = 0, n = OvlCount(blist); i < n; i++) {
        if (e[i].id != self) continue;
        int diff = e[i].pci - p.pci;
        if (diff < -9 || diff > 9) continue;
        if (e[i].pci >= Threshold(bbest, delta) && e[i].len != 0) return;  // p stays
        std::string bwhy =
            e[i].len == 0
                ? std::string("it is already removed")
                : ExplainFormat("identity %s < best %s - delta %s = %s at %d's %c' end",
                                ExplainPci(e[i].pci).c_str(), ExplainPci(bbest).c_str(),
                                ExplainPci(delta).c_str(),
                                ExplainPci(Threshold(bbest, delta)).c_str(), b, bend);
        if (!back.empty()) back += "; ";
        back += ExplainFormat("the record back at %d's %c' end (identity %s) fails: %s", b, bend,
                              ExplainPci(e[i].pci).c_str(), bwhy.c_str());
        if (e[i].len != 0)
          ExplainOverlapRemoved(
              "CleanupBasedOnIdentity", "reciprocal-identity-below-best", b, bend, e[i],
              ExplainFormat("record back of the overlap %d -> %d (identity %s, below the "
                            "threshold of %d): %s",
                            self, b, ExplainPci(p.pci).c_str(), self, bwhy.c_str()));
        break;
      }
    }
    if (back.empty())
      back = ExplainFormat("read %d holds no record back within 0.09 of identity %s", b,
                           ExplainPci(p.pci).c_str());
  }
  ExplainOverlapRemoved("CleanupBasedOnIdentity", "identity-below-best", self,
                        ExplainEnd(table, self, list), p, why + back);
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
    if (ExplainOn() && ExplainedPair(self, e[i].id))
      ExplainIdentityCheck(table, self, list, e[i], best, delta);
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
