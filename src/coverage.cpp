#include "coverage.h"

#include <cstdio>

void GetMeanCov(const seqovl_t *table, uint32_t max, double *mean, int *maxcov, int verbose) {
  int top = 0;
  int64_t sum = 0;  // a large assembly may hold more than 2^31 overlaps
  int64_t ends = 0;
  for (uint64_t id = 0; id <= max; id++) {
    const seqovl_t &r = table[id];
    if (r.seqlen == 0 || r.status == -1) continue;
    int right = static_cast<int>(r.ovl3->i);
    int left = static_cast<int>(r.ovl5->i);
    if (right == 0 || left == 0) continue;
    int larger = right > left ? right : left;
    if (larger > top) top = larger;
    sum += right + left;
    ends += 2;
  }
  // 0/0 gives the "not a number" report of an empty table.
  *mean = static_cast<double>(sum) / static_cast<double>(ends);
  *maxcov = top;
  if (verbose) fprintf(stderr, "mean cov=%.4lf, max cov=%d\n", *mean, *maxcov);
}
