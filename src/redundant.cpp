#include "redundant.h"

#include <algorithm>

#include "compaction.h"
#include "explain.h"
#include "general/runlog.h"
#include "readranges.h"

namespace {

inline bool Before(const ovlwith_t &a, const ovlwith_t &b) {
  if (a.len != b.len) return a.len > b.len;
  return a.pci > b.pci;
}

void ExplainRedundant(int32_t self, char end, const ovlwith_t &kept, const ovlwith_t &gone) {
  const char *how = gone.len < kept.len   ? "shorter"
                    : gone.pci < kept.pci ? "as long, lower identity"
                                          : "as long and as identical, later in the list";
  ExplainOverlapRemoved("TagRedundantHits", "redundant", self, end, gone,
                        ExplainFormat("same partner at this end as the kept overlap of len %d, "
                                      "identity %s: %s",
                                      kept.len, ExplainPci(kept.pci).c_str(), how));
}

// The same partner at the 3' end (p) and the 5' end (q) of read `self`: the shorter
// goes, the 5' one on a tie.
void ExplainDoubleLinked(int32_t self, const ovlwith_t &p, const ovlwith_t &q) {
  const bool keep3 = p.len >= q.len;
  ExplainOverlapRemoved(
      "RemoveDoubleLinked", "double-linked", self, keep3 ? '5' : '3', keep3 ? q : p,
      ExplainFormat("same partner at both ends of read %d: 3' len %d, 5' len %d; the %s", self,
                    p.len, q.len,
                    p.len == q.len ? "3' one is kept on a tie" : "longer one is kept"));
}

}  // namespace

int SortOnDecreasingOvlLen(const void *a, const void *b) {
  const ovlwith_t *x = static_cast<const ovlwith_t *>(a);
  const ovlwith_t *y = static_cast<const ovlwith_t *>(b);
  if (Before(*x, *y)) return -1;
  if (Before(*y, *x)) return 1;
  return 0;
}

void SortListOnDecreasingOvlLen(UT_array *list) {
  ovlwith_t *e = OvlData(list);
  unsigned n = list->i;
  // End lists are short (coverage depth): a stable insertion sort without the
  // allocation of std::stable_sort, which takes over for long lists.
  if (n > 48) {
    std::stable_sort(e, e + n, Before);
    return;
  }
  for (unsigned i = 1; i < n; i++) {
    ovlwith_t x = e[i];
    unsigned j = i;
    while (j > 0 && Before(x, e[j - 1])) {
      e[j] = e[j - 1];
      j--;
    }
    e[j] = x;
  }
}

void TagRedundantOverlapsOneEnd(seqovl_t *table, UT_array *list, int32_t self) {
  SortListOnDecreasingOvlLen(list);
  ovlwith_t *e = OvlData(list);
  unsigned n = list->i;
  for (unsigned i = 0; i < n; i++) {
    if (e[i].len == 0 || table[e[i].id].status == -1) continue;
    for (unsigned j = i + 1; j < n; j++) {
      if (e[j].id != e[i].id) continue;
      if (self >= 0 && e[j].len != 0 && ExplainOn() && ExplainedPair(self, e[j].id))
        ExplainRedundant(self, ExplainEnd(table, self, list), e[i], e[j]);
      e[j].len = 0;
    }
  }
}

int TagRedundantOverlaps(seqovl_t *table, uint32_t max) {
  Date("TagRedundantHits");
  // Each read's own lists, and its partners' statuses (unchanged here): ranges of
  // reads can run side by side.
  ForEachReadRange(max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      TagRedundantOverlapsOneEnd(table, table[id].ovl3, static_cast<int32_t>(id));
      TagRedundantOverlapsOneEnd(table, table[id].ovl5, static_cast<int32_t>(id));
    }
    return 0;
  });
  return CompressListOfOverlaps(table, max, 0);
}

int RemoveDoubleLinked(seqovl_t *table, uint32_t max) {
  Date("RemoveDoubleLinked (keeping longest one)");
  // Only each read's own two lists: ranges of reads can run side by side.
  ForEachReadRange(max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &a = table[id];
      if (a.status == -1 || a.seqlen == 0 || a.ovl3->i == 0) continue;
      ovlwith_t *p = OvlData(a.ovl3);
      ovlwith_t *q = OvlData(a.ovl5);
      for (unsigned i = 0; i < a.ovl3->i; i++) {
        for (unsigned j = 0; j < a.ovl5->i; j++) {
          if (q[j].id != p[i].id || p[i].len == 0 || q[j].len == 0) continue;
          if (ExplainOn() && ExplainedPair(static_cast<int32_t>(id), p[i].id))
            ExplainDoubleLinked(static_cast<int32_t>(id), p[i], q[j]);
          if (p[i].len >= q[j].len)
            q[j].len = 0;
          else
            p[i].len = 0;
        }
      }
    }
    return 0;
  });
  return 0;
}
