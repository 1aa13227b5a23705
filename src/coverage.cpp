#include "coverage.h"

#include <cstdio>

#include "readranges.h"

void GetMeanCov(const seqovl_t *table, uint32_t max, double *mean, int *maxcov, int verbose,
                int threads) {
  // Reads' own lists only: ranges of reads are counted side by side.
  struct cov_t {
    int top = 0;
    int64_t sum = 0;  // a large assembly may hold more than 2^31 overlaps
    int64_t ends = 0;
    cov_t &operator+=(const cov_t &o) {
      if (o.top > top) top = o.top;
      sum += o.sum;
      ends += o.ends;
      return *this;
    }
  };
  const cov_t cov = ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) {
    cov_t c;
    for (uint64_t id = first; id <= last; id++) {
      const seqovl_t &r = table[id];
      if (r.seqlen == 0 || r.status == kRemoved) continue;
      int right = static_cast<int>(r.ovl3->i);
      int left = static_cast<int>(r.ovl5->i);
      if (right == 0 || left == 0) continue;
      int larger = right > left ? right : left;
      if (larger > c.top) c.top = larger;
      c.sum += right + left;
      c.ends += 2;
    }
    return c;
  });
  const int top = cov.top;
  const int64_t sum = cov.sum, ends = cov.ends;
  // 0/0 gives the "not a number" report of an empty table.
  *mean = static_cast<double>(sum) / static_cast<double>(ends);
  *maxcov = top;
  if (verbose) fprintf(stderr, "mean cov=%.4lf, max cov=%d\n", *mean, *maxcov);
}
