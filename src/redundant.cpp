#include "redundant.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compaction.h"
#include "general/runlog.h"
#include "readranges.h"

namespace {

inline bool Before(const ovlwith_t &a, const ovlwith_t &b) {
  if (a.len != b.len) return a.len > b.len;
  return a.pci > b.pci;
}

}  // namespace

int SortOnDecreasingOvlLen(const void *a, const void *b) {
  const ovlwith_t *x = static_cast<const ovlwith_t *>(a);
  const ovlwith_t *y = static_cast<const ovlwith_t *>(b);
  if (Before(*x, *y)) return -1;
  if (Before(*y, *x)) return 1;
  return 0;
}

void SortListOnDecreasingOvlLen(ovllist_t *list) {
  ovlwith_t *e = OvlData(list);
  const unsigned n = list->i;
  // A list sorted already (as the stages after the first sort find theirs) stays.
  unsigned i = 1;
  while (i < n && !Before(e[i], e[i - 1])) i++;
  if (i >= n) return;
  // End lists are short (coverage depth): one 8-byte key per record (decreasing
  // length, then decreasing pci, then the record's place, so that equal records keep
  // their order); each record goes to the place that the keys below its own give it,
  // counted without a branch (a sort that tests and moves would mispredict about once
  // per record); std::stable_sort, with its allocation, takes over for long lists.
  constexpr unsigned kShort = 48;
  if (n > kShort) {
    std::stable_sort(e, e + n, Before);
    return;
  }
  uint64_t key[kShort];
  for (unsigned k = 0; k < n; k++) {
    // Signed values in an order-preserving unsigned form, complemented: larger first.
    const uint32_t len = ~(static_cast<uint32_t>(e[k].len) ^ 0x80000000u);
    const uint32_t pci = ~(static_cast<uint32_t>(static_cast<uint16_t>(e[k].pci)) ^ 0x8000u) & 0xFFFFu;
    key[k] = static_cast<uint64_t>(len) << 32 | pci << 16 | k;
  }
  ovlwith_t sorted[kShort];
  for (unsigned k = 0; k < n; k++) {
    unsigned place = 0;
    for (unsigned j = 0; j < n; j++) place += key[j] < key[k];
    sorted[place] = e[k];
  }
  std::copy(sorted, sorted + n, e);
}

long long TagRedundantOverlapsOneEnd(seqovl_t *table, ovllist_t *list, int32_t self,
                                     removals_t *rec, int end) {
  SortListOnDecreasingOvlLen(list);
  ovlwith_t *e = OvlData(list);
  const unsigned n = list->i;
  // The first record of a partner, in this order, that is not removed and whose
  // partner is in play keeps it: every later record of that partner goes. The
  // partners kept so far are held in a small open-addressing set (lists are about as
  // long as the coverage); a longer list takes one from the heap.
  constexpr unsigned kSmall = 256;
  int32_t small[kSmall];
  std::vector<int32_t> large;
  unsigned cap = 16;
  while (cap < 2 * n) cap *= 2;
  int32_t *kept = small;
  if (cap > kSmall) {
    large.assign(cap, -1);
    kept = large.data();
  } else {
    // Sixteen slots at a time, each a store of fixed size: a fill of a size known only
    // at run time compiles to a string instruction whose start costs more than these
    // few slots.
    for (unsigned i = 0; i < cap; i += 16) memset(small + i, 0xFF, 16 * sizeof(int32_t));
  }
  const unsigned mask = cap - 1;
  long long removed = 0;
  for (unsigned j = 0; j < n; j++) {
    if (j + 8 < n) __builtin_prefetch(&table[e[j + 8].id]);
    const int32_t id = e[j].id;
    unsigned h = (static_cast<uint32_t>(id) * 2654435761u) & mask;
    while (kept[h] != -1 && kept[h] != id) h = (h + 1) & mask;
    if (kept[h] == id) {
      if (e[j].len > 0) {
        removed++;
        if (rec != nullptr) {
          // The record that keeps the partner: the first of it in this order.
          unsigned k = 0;
          while (e[k].id != id || e[k].len == 0) k++;
          RecordOverlap(rec, RULE_REDUNDANT, self, end, e[j], e[j].pci, e[j].len, e[k].len);
        }
      }
      e[j].len = 0;
      continue;
    }
    if (e[j].len == 0 || table[id].status == kRemoved) continue;
    kept[h] = id;
  }
  return removed;
}

stagedone_t TagRedundantOverlaps(seqovl_t *table, uint32_t max, const stagectx_t &cx) {
  Date("TagRedundantHits");
  stagedone_t done;
  // Each read's own lists, and its partners' statuses (unchanged here): ranges of
  // reads can run side by side.
  done.overlaps = ForEachReadRange(cx.threads, max, [&](uint64_t first, uint64_t last) -> long long {
    long long removed = 0;
    for (uint64_t id = first; id <= last; id++) {
      removed += TagRedundantOverlapsOneEnd(table, table[id].ovl3, static_cast<int32_t>(id), cx.removals, 3);
      removed += TagRedundantOverlapsOneEnd(table, table[id].ovl5, static_cast<int32_t>(id), cx.removals, 5);
    }
    return removed;
  });
  done.live = CompressListOfOverlaps(table, max, 0, cx, &done.clean, false, &done.held);
  return done;
}

stagedone_t RemoveDoubleLinked(seqovl_t *table, uint32_t max, const stagectx_t &cx) {
  Date("RemoveDoubleLinked (keeping longest one)");
  stagedone_t done;
  // Only each read's own two lists: ranges of reads can run side by side. The
  // overlaps dropped, and those of them whose partner is held (statuses do not change
  // here).
  struct dropped_t {
    long long all = 0, held = 0;
    dropped_t &operator+=(const dropped_t &o) {
      all += o.all;
      held += o.held;
      return *this;
    }
  };
  const dropped_t dropped = ForEachReadRange(cx.threads, max, [&](uint64_t first, uint64_t last) {
    dropped_t removed;
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &a = table[id];
      if (a.status == kRemoved || a.seqlen == 0 || a.ovl3->i == 0) continue;
      ovlwith_t *p = OvlData(a.ovl3);
      ovlwith_t *q = OvlData(a.ovl5);
      // A partner at both ends is rare: the 5' partners' identifiers in a mask of 256
      // bits let most 3' records pass without a look at the 5' list.
      uint64_t mask[4] = {0, 0, 0, 0};
      for (unsigned j = 0; j < a.ovl5->i; j++) {
        const uint32_t bit = static_cast<uint32_t>(q[j].id) & 255;
        mask[bit >> 6] |= uint64_t{1} << (bit & 63);
      }
      for (unsigned i = 0; i < a.ovl3->i; i++) {
        const uint32_t bit = static_cast<uint32_t>(p[i].id) & 255;
        if ((mask[bit >> 6] >> (bit & 63) & 1) == 0) continue;
        for (unsigned j = 0; j < a.ovl5->i; j++) {
          if (q[j].id != p[i].id || p[i].len == 0 || q[j].len == 0) continue;
          const bool keep3 = p[i].len >= q[j].len;
          ovlwith_t &gone = keep3 ? q[j] : p[i];
          const ovlwith_t &kept = keep3 ? p[i] : q[j];
          if (gone.len > 0) {
            removed.all++;
            if (table[gone.id].status != kRemoved) removed.held++;
          }
          if (cx.removals != nullptr && gone.len > 0)
            RecordOverlap(cx.removals, RULE_DOUBLE_LINKED, static_cast<int32_t>(id), keep3 ? 5 : 3,
                          gone, 0, gone.len, kept.len);
          gone.len = 0;
        }
      }
    }
    return removed;
  });
  done.overlaps = dropped.all;
  done.held_dropped = dropped.held;
  return done;
}
