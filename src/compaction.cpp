#include "compaction.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "general/runlog.h"
#include "readranges.h"

namespace {

// The compaction of one list, `gone(id)` telling whether partner `id` is removed.
template <class Gone>
void CompactOneEnd(Gone gone, ovllist_t *list, int selectedOnly, removals_t *rec, int32_t self, int end) {
  ovlwith_t *e = OvlData(list);
  unsigned kept = 0;
  for (unsigned i = 0; i < list->i; i++) {
    const bool partner_gone = gone(e[i].id);
    if (partner_gone || e[i].len <= 0 || (selectedOnly && e[i].flag != kSelected)) {
      // An overlap of positive length goes here, not by a rule before.
      if (rec != nullptr && e[i].len > 0)
        RecordOverlap(rec, partner_gone ? RULE_PARTNER_REMOVED : RULE_NOT_SELECTED, self, end,
                      e[i], e[i].flag);
      continue;
    }
    if (kept != i) e[kept] = e[i];
    kept++;
  }
  list->i = kept;
}

}  // namespace

void CompressListOfOverlapsOneEnd(const seqovl_t *table, ovllist_t *list, int selectedOnly,
                                  removals_t *rec, int32_t self, int end) {
  CompactOneEnd([table](int32_t id) { return table[id].status == kRemoved; }, list, selectedOnly, rec,
                self, end);
}

int CompressListOfOverlaps(seqovl_t *table, uint32_t max, int selectedOnly, const stagectx_t &cx, bool *clean,
                           bool compacted, long long *held) {
  Date("CompressListOfOverlaps");
  // Compaction reads the partners' statuses, which only the counting pass changes,
  // once every list is compacted: both passes can run over ranges of reads, the
  // statuses read from their marks.
  // Lists known clean hold nothing to drop, and the removed reads' lists were emptied
  // by the compaction that left them so.
  const bool nothing_to_drop = compacted && selectedOnly == 0;
  const std::vector<uint8_t> removed = nothing_to_drop ? std::vector<uint8_t>() : RemovedMarks(table, max, cx.threads);
  const uint8_t *gone = removed.data();
  auto partner_gone = [gone](int32_t id) { return gone[id] != 0; };
  if (!nothing_to_drop) ForEachReadRange(cx.threads, max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &r = table[id];
      if (r.seqlen == 0) continue;
      if (r.status != kRemoved) {
        CompactOneEnd(partner_gone, r.ovl3, selectedOnly, cx.removals, static_cast<int32_t>(id), 3);
        CompactOneEnd(partner_gone, r.ovl5, selectedOnly, cx.removals, static_cast<int32_t>(id), 5);
      } else {
        OvlListClear(r.ovl3);
        OvlListClear(r.ovl5);
      }
    }
    return 0;
  });
  // The survivors with the overlaps of their lists, and the reads that this pass
  // removes.
  struct counted_t {
    int64_t live = 0, overlaps = 0, removed = 0;
    counted_t &operator+=(const counted_t &o) {
      live += o.live;
      overlaps += o.overlaps;
      removed += o.removed;
      return *this;
    }
  };
  const counted_t counted = ForEachReadRange(cx.threads, max, [&](uint64_t first, uint64_t last) {
    counted_t c;
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &r = table[id];
      if (r.seqlen != 0 && r.ovl3->i > 0 && r.ovl5->i > 0 && r.status != kRemoved) {
        c.live++;
        c.overlaps += r.ovl3->i + r.ovl5->i;
      } else {
        if (r.status != kRemoved) c.removed++;
        r.status = kRemoved;
      }
    }
    return c;
  });
  if (clean != nullptr) *clean = counted.removed == 0;
  if (held != nullptr) *held = counted.overlaps;
  const int count = static_cast<int>(counted.live);
  if (count == 0) {
    fprintf(stderr, "CompressListOfOverlaps/No sequence passes the cutoffs, I stop\n");
    return 0;
  }
  fprintf(stderr, "# sequences=%d\n", count);
  return count;
}
