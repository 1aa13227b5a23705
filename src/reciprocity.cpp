#include "reciprocity.h"

#include "compaction.h"
#include "explain.h"
#include "general/runlog.h"
#include "readranges.h"

int HasOverlapWithOneEnd(const UT_array *list, int32_t id) {
  const ovlwith_t *e = OvlData(list);
  for (unsigned i = 0, n = OvlCount(list); i < n; i++)
    if (e[i].id == id) return 1;
  return 0;
}

int IsReciprocal(const seqovl_t *table, int32_t partner, int32_t self) {
  const seqovl_t &b = table[partner];
  if (b.status == -1) return 0;
  return HasOverlapWithOneEnd(b.ovl3, self) || HasOverlapWithOneEnd(b.ovl5, self);
}

namespace {

void ExplainNoReciprocal(const seqovl_t *table, int32_t self, const UT_array *list,
                         const ovlwith_t &o) {
  if (o.len == 0) return;  // removed before, for a reason said then
  const bool gone = table[o.id].status == -1;
  ExplainOverlapRemoved("CleanupNoReciprocal", gone ? "partner-removed" : "no-reciprocal", self,
                        ExplainEnd(table, self, list), o,
                        gone ? ExplainFormat("its partner, read %d, is removed", o.id)
                             : ExplainFormat("read %d lists no overlap with read %d at either end",
                                             o.id, self));
}

}  // namespace

void CleanupNoReciprocalOneEnd(seqovl_t *table, UT_array *list, int32_t self) {
  ovlwith_t *e = OvlData(list);
  for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
    if (IsReciprocal(table, e[i].id, self)) continue;
    if (ExplainOn() && ExplainedPair(self, e[i].id)) ExplainNoReciprocal(table, self, list, e[i]);
    e[i].len = 0;
    e[i].flag = -1;
  }
}

int CleanupNoReciprocal(seqovl_t *table, uint32_t max) {
  Date("CleanupNoReciprocal");
  // A read's records are changed in their length and flag only, while the lookups
  // read identifiers and statuses: ranges of reads can run side by side.
  ForEachReadRange(max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &a = table[id];
      if (a.seqlen == 0 || a.status == -1) continue;
      CleanupNoReciprocalOneEnd(table, a.ovl3, static_cast<int32_t>(id));
      CleanupNoReciprocalOneEnd(table, a.ovl5, static_cast<int32_t>(id));
    }
    return 0;
  });
  return CompressListOfOverlaps(table, max, 0);
}

void SelectReciprocalOverlap(seqovl_t *table, int32_t partner, int32_t self) {
  seqovl_t &c = table[partner];
  if (c.status == -1) return;
  UT_array *lists[2] = {c.ovl3, c.ovl5};
  for (UT_array *list : lists) {
    ovlwith_t *e = OvlData(list);
    for (unsigned i = 0, n = OvlCount(list); i < n; i++)
      if (e[i].id == self) e[i].flag = 1;
  }
}
