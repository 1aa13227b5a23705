#include "compaction.h"

#include <cstdio>
#include <cstdlib>

#include "explain.h"
#include "general/runlog.h"
#include "general/system.h"
#include "readranges.h"
#include "summary.h"

void CompressListOfOverlapsOneEnd(const seqovl_t *table, UT_array *list, int selectedOnly) {
  ovlwith_t *e = OvlData(list);
  unsigned kept = 0;
  for (unsigned i = 0; i < list->i; i++) {
    if (table[e[i].id].status == -1) continue;
    if (e[i].len <= 0) continue;
    if (selectedOnly && e[i].flag != 1) continue;
    if (kept != i) e[kept] = e[i];
    kept++;
  }
  list->i = kept;
}

int CompressListOfOverlaps(seqovl_t *table, uint32_t max, int selectedOnly) {
  Date("CompressListOfOverlaps");
  if (ExplainOn()) ExplainCompactionDrops(table, max, selectedOnly);
  // Compaction reads the partners' statuses, which only the counting pass changes,
  // once every list is compacted: both passes can run over ranges of reads.
  ForEachReadRange(max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &r = table[id];
      if (r.seqlen == 0) continue;
      if (r.status != -1) {
        CompressListOfOverlapsOneEnd(table, r.ovl3, selectedOnly);
        CompressListOfOverlapsOneEnd(table, r.ovl5, selectedOnly);
      } else {
        utarray_clear(r.ovl3);
        utarray_clear(r.ovl5);
      }
    }
    return 0;
  });
  int count = static_cast<int>(ForEachReadRange(max, [&](uint64_t first, uint64_t last) -> int64_t {
    int64_t live = 0;
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &r = table[id];
      if (r.seqlen != 0 && r.ovl3->i > 0 && r.ovl5->i > 0 && r.status != -1)
        live++;
      else
        r.status = -1;
    }
    return live;
  }));
  if (ExplainOn()) ExplainCompactionRemovals(table, max, count);
  if (count == 0) {
    fprintf(stderr, "CompressListOfOverlaps/No sequence passes the cutoffs, I stop\n");
    SummaryFinish(RUN_STOPPED);
    exit(0);
  }
  fprintf(stderr, "# sequences=%d\n", count);
  return count;
}
