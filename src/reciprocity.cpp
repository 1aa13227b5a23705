/*
 * Drops each live read's overlaps that their partner does not return, then compacts the lists. The
 * pass only marks entries (length 0, flag rejected) and leaves them in place, so the lists keep
 * their size while other ranges of reads search them. Selection uses the same match by identifier
 * over both ends of a partner, but marks the entries found as selected.
 */
#include "reciprocity.h"

#include "compaction.h"
#include "general/runlog.h"
#include "readranges.h"

int HasOverlapWithOneEnd(const ovllist_t *list, int32_t id) {
  const ovlwith_t *e = OvlData(list);
  for (unsigned i = 0, n = OvlCount(list); i < n; i++)
    if (e[i].id == id) return 1;
  return 0;
}

int IsReciprocal(const seqovl_t *table, int32_t partner, int32_t self) {
  const seqovl_t &b = table[partner];
  if (b.status == kRemoved) return 0;
  return HasOverlapWithOneEnd(b.ovl3, self) || HasOverlapWithOneEnd(b.ovl5, self);
}

long long CleanupNoReciprocalOneEnd(seqovl_t *table, ovllist_t *list, int32_t self,
                                    removals_t *rec, int end) {
  ovlwith_t *e = OvlData(list);
  long long removed = 0;
  for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
    // The partners' records, then their lists' headers, then their lists, asked for
    // ahead: each lies anywhere in memory.
    if (i + 12 < n) __builtin_prefetch(&table[e[i + 12].id]);
    // Each step reads what an earlier one asked for: entry 12 has its record fetched at i = 0, its
    // list headers at i = 4, its lists at i = 8, and is checked at i = 12.
    if (i + 8 < n) {
      const seqovl_t &p = table[e[i + 8].id];
      __builtin_prefetch(p.ovl3);
      __builtin_prefetch(p.ovl5);
    }
    if (i + 4 < n) {
      const seqovl_t &p = table[e[i + 4].id];
      __builtin_prefetch(p.ovl3->d);
      __builtin_prefetch(p.ovl5->d);
    }
    if (IsReciprocal(table, e[i].id, self)) continue;
    // An entry already at length 0 is flagged again but neither counted nor recorded a second
    // time.
    if (e[i].len > 0) {
      removed++;
      if (rec != nullptr)
        RecordOverlap(rec, table[e[i].id].status == kRemoved ? RULE_PARTNER_REMOVED : RULE_NO_RECIPROCAL,
                      self, end, e[i]);
    }
    e[i].len = 0;
    e[i].flag = kRejected;
  }
  return removed;
}

stagedone_t CleanupNoReciprocal(seqovl_t *table, uint32_t max, const stagectx_t &cx) {
  Date("CleanupNoReciprocal");
  stagedone_t done;
  // A read's records are changed in their length and flag only, while the lookups
  // read identifiers and statuses: ranges of reads can run side by side.
  done.overlaps = ForEachReadRange(cx.threads, max, [&](uint64_t first, uint64_t last) -> long long {
    long long removed = 0;
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &a = table[id];
      if (a.seqlen == 0 || a.status == kRemoved) continue;
      removed += CleanupNoReciprocalOneEnd(table, a.ovl3, static_cast<int32_t>(id), cx.removals, 3);
      removed += CleanupNoReciprocalOneEnd(table, a.ovl5, static_cast<int32_t>(id), cx.removals, 5);
    }
    return removed;
  });
  // Compaction waits until all ranges are done, since their lookups walk the lists of any read.
  done.live = CompressListOfOverlaps(table, max, 0, cx, &done.clean, false, &done.held);
  return done;
}

void SelectReciprocalOverlap(seqovl_t *table, int32_t partner, int32_t self) {
  seqovl_t &c = table[partner];
  if (c.status == kRemoved) return;
  ovllist_t *lists[2] = {c.ovl3, c.ovl5};
  for (ovllist_t *list : lists) {
    ovlwith_t *e = OvlData(list);
    for (unsigned i = 0, n = OvlCount(list); i < n; i++)
      if (e[i].id == self) e[i].flag = kSelected;
  }
}
