// Local alignment of one query against many targets of equal length in one pass,
// with a linear gap penalty and the match rule and result record of pairwise.h.
//
// Targets are interleaved, position-major: character j (0-based) of target k
// (0-based) stands at targets[j * n_targets + k]. The score cube has 32-bit cells;
// cell (i, j, k), for query prefix length i and target prefix length j, stands at
// index i * (maxonet * n_targets) + j * n_targets + k, where maxq = query length + 1
// and maxonet = target length + 1. The n_targets cells of one (i, j) lie side by
// side, so the score loop runs across targets with unit stride.
#ifndef OVSIFT_GENERALBIOINFO_CONCAT_H
#define OVSIFT_GENERALBIOINFO_CONCAT_H

#include <cstdint>

#include "generalbioinfo/pairwise.h"

// Aligns `query` against each of the `n_targets` targets of length `tlen` held in
// `targets`, and writes target k's result into *results[k]:
//  - the best cell (first in row, then column order among equals) gives qend/tend;
//  - the alignment is kept only if tend + endslack >= tlen and its score is at
//    least (float)reflen * scorepct / 100; otherwise, or when nothing matches,
//    the record gets the empty record of InitHsp (qstart kept);
//  - the traceback prefers the diagonal, then skipping a target position, then
//    skipping a query position, and stops once more than `budget` consecutive
//    non-matching steps follow a match, or after leaving a cell of score 0 or less.
//    qstart/tstart are the last match met; mm and gap count every step walked;
//    pci = ((len - mm) - gap) * 100 / len. evalue, score and the names are kept.
// gappen: penalty per skipped position, taken as the absolute value of its low 16
// bits. cube: null, or at least maxq * maxonet * n_targets cells, which are left
// holding the scores; a null cube is allocated (64-byte aligned) and released here.
// Each target's record is exactly what a call with that target alone would give.
//
// Returns 1; with n_targets <= 0 no record is touched. Returns 0, with the empty
// record written for every target and the cube untouched, when the search is
// refused: tlen < 0, or a cube of 2^31 cells or more (cell indices are 32-bit).
// A cube that the recurrence cannot explain (changed during the call) ends the
// process with "PairwiseMatchGapped PB i,j = v" and status 1; a failed allocation
// of the cube ends it through AlignedMallocOnPageSize.
int PairwiseMatchGappedConcatTargetsForAssembly(const char *query, const char *targets,
                                                int tlen, hsp_t **results, int gappen,
                                                int32_t *cube, float scorepct,
                                                int n_targets, int budget, int reflen,
                                                int endslack);

// Writes the cube on standard error: a "maxq=.., maxonet=.., n_targets=.." line,
// then one block per target, transposed (target positions down, query positions
// across), each followed by an empty line.
void PrintMatConcatTargets(const int32_t *cube, int maxq, int maxonet, int n_targets);

#endif
