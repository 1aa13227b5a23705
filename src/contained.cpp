#include "contained.h"

#include <cstdio>
#include <cstring>

#include "general/runlog.h"
#include "ovlfile.h"

namespace {

inline bool TypeIs(const ovlline_t &o, const char *word, size_t n) {
  return o.typelen == n && memcmp(o.type, word, n) == 0;
}

}  // namespace

void RemoveContained(const char *path, seqovl_t *table, uint32_t max, int minwing) {
  Date("RemoveContained");
  int removed = 0;
  ovlreader_t in;
  OvlReaderOpen(&in, "RemoveContained", path, max);
  ovlline_t o;
  const char *line;
  size_t len;
  while (OvlReaderNext(&in, &o, &line, &len)) {
    int32_t victim;
    // Statuses are read as they stand now: a container removed by an earlier line
    // no longer removes the reads inside it.
    if (TypeIs(o, "contained", 9) && table[o.tid].status == 2)
      victim = o.qid;
    else if (TypeIs(o, "contains", 8) && table[o.qid].status == 2)
      victim = o.tid;
    else
      continue;
    if (table[victim].status != -1) {
      table[victim].status = -1;
      removed++;
    }
  }
  OvlReaderClose(&in);
  fprintf(stderr, "# contained sequences (removed): %d\n", removed);

  Date("RemoveNearlyContained");
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &r = table[id];
    if (r.seqlen == 0 || r.status == -1) continue;
    int64_t outside = 0;
    const UT_array *lists[2] = {r.ovl3, r.ovl5};
    for (const UT_array *list : lists) {
      const ovlwith_t *e = reinterpret_cast<const ovlwith_t *>(list->d);
      for (unsigned i = 0; i < list->i; i++) {
        if (e[i].len == 0) continue;
        int64_t m = static_cast<int64_t>(r.qlen) - e[i].len;
        if (m > outside) outside = m;
      }
    }
    if (outside < minwing) {
      r.status = -1;
      removed++;
    }
  }
  fprintf(stderr, "# contained+nearly contained sequences (removed): %d\n", removed);
}
