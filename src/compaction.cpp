#include "compaction.h"

#include <cstdio>
#include <cstdlib>

#include "explain.h"
#include "general/runlog.h"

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
  for (uint64_t id = 0; id <= max; id++) {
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
  int count = 0;
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &r = table[id];
    if (r.seqlen != 0 && r.ovl3->i > 0 && r.ovl5->i > 0 && r.status != -1)
      count++;
    else
      r.status = -1;
  }
  if (ExplainOn()) ExplainCompactionRemovals(table, max, count);
  if (count == 0) {
    fprintf(stderr, "CompressListOfOverlaps/No sequence passes the cutoffs, I stop\n");
    exit(0);
  }
  fprintf(stderr, "# sequences=%d\n", count);
  return count;
}
