// Coverage statistics: how many overlaps the live reads still have at their ends.
#ifndef OVSIFT_COVERAGE_H
#define OVSIFT_COVERAGE_H

#include <cstdint>

#include "readtable.h"

// Over the live reads that have overlaps at both ends: the mean number of overlaps
// per end (not a number when no read qualifies) and the largest end list. With
// `verbose`, writes "mean cov=%.4lf, max cov=%d\n".
void GetMeanCov(const seqovl_t *table, uint32_t max, double *mean, int *maxcov, int verbose,
                int threads = 1);

#endif
