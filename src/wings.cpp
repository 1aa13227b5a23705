#include "wings.h"

#include <cstdio>

#include "compaction.h"
#include "general/runlog.h"

int InitWingsOneEnd(const seqovl_t *table, const UT_array *list) {
  const ovlwith_t *e = reinterpret_cast<const ovlwith_t *>(list->d);
  int best = 0;
  for (unsigned i = 0; i < list->i; i++) {
    if (table[e[i].id].status == -1) continue;
    int w = e[i].len < e[i].wing ? e[i].len : e[i].wing;
    if (w > best) best = w;
  }
  return best;
}

void InitWings(seqovl_t *table, uint32_t max, int /*minwing*/) {
  Date("InitWings");
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &r = table[id];
    if (r.status == -1 || r.seqlen == 0) continue;
    r.wing3 = InitWingsOneEnd(table, r.ovl3);
    r.wing5 = InitWingsOneEnd(table, r.ovl5);
  }
}

int KeepSequencesAboveMinwing(seqovl_t *table, uint32_t max, int minwing) {
  int edits = 0;
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &r = table[id];
    if (r.seqlen == 0 || r.status == -1) continue;
    if (r.wing5 < minwing || r.wing3 < minwing) {
      r.status = -1;
      edits++;
    } else {
      r.status = 2;
    }
  }
  return edits;
}

int IterativeCheckOfWings(seqovl_t *table, uint32_t max, int minwing) {
  Date("IterativeCheckOfWings");
  for (long long iteration = 1;; iteration++) {
    int edits = KeepSequencesAboveMinwing(table, max, minwing);
    fprintf(stderr, "CheckOverlaps iteration=%lld, #edits=%d\n", iteration, edits);
    if (edits == 0) return CompressListOfOverlaps(table, max, 0);
    InitWings(table, max, minwing);
  }
}
