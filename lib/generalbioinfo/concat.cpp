#include "generalbioinfo/concat.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "general/system.h"

namespace {

const int64_t kMaxCubeCells = INT64_C(1) << 31;  // cell indices are 32-bit signed

inline int BaseScore(char a, char b) {
  int d = (signed char)a - (signed char)b;
  return (d == 0 || d == 32 || d == -32) ? 1 : -1;
}

// Bytes that match a query byte: itself and the codes 32 away that exist as signed
// bytes (an absent one is replaced by the byte itself, which changes nothing).
struct matchset_t {
  signed char same, lo, hi;
};

matchset_t MatchSet(signed char qc) {
  const int q = qc;
  matchset_t m = {qc, (signed char)(q - 32 >= SCHAR_MIN ? q - 32 : q),
                  (signed char)(q + 32 <= SCHAR_MAX ? q + 32 : q)};
  return m;
}

// The fill kernels below compute cell (i, j, k) for every target k of one (i, j):
// `c` is (i, j, 0), `left` (i, j-1, 0), `up` (i-1, j, 0), `diag` (i-1, j-1, 0), `t`
// the targets' characters j-1. The loop runs across targets with unit stride and is
// branch-free so that the compiler turns it into vector code: the match test is a
// byte compare, the recurrence a chain of max, and the best-cell update a select.
// Only the best score and its column are tracked per cell; the row of the best is
// set once per row, for the targets whose best score rose in it.

// 32-bit kernel, working in the cube itself.
inline void FillColumn32(int32_t *__restrict c, const int32_t *__restrict left,
                         const int32_t *__restrict up, const int32_t *__restrict diag,
                         const signed char *__restrict t, matchset_t q, int32_t g, int32_t j,
                         int n, int32_t *__restrict bs, int32_t *__restrict bc) {
  for (int k = 0; k < n; k++) {
    const signed char tk = t[k];
    const int32_t match = (tk == q.same) | (tk == q.lo) | (tk == q.hi);
    const int32_t vd = diag[k] + 2 * match - 1;  // +1 on a match, -1 otherwise
    const int32_t vg = (up[k] > left[k] ? up[k] : left[k]) + g;
    int32_t v = vd > vg ? vd : vg;
    v = v > -1 ? v : -1;
    c[k] = v;
    const int32_t old = bs[k];
    const int32_t better = -(int32_t)(v > old);  // all ones where v beats the best
    bs[k] = v > old ? v : old;
    bc[k] = (j & better) | (bc[k] & ~better);
  }
}

// 16-bit kernel: twice the lanes of the 32-bit one, and native 16-bit max even on
// baseline x86-64. It works in two row buffers and copies each cell, widened, into
// the cube. Valid while scores and columns fit 16 bits (target length at most
// ALIGN_MAX_SEQ_LEN) and g >= -32767 (see FillCube).
inline void FillColumn16(int16_t *__restrict c, const int16_t *__restrict left,
                         const int16_t *__restrict up, const int16_t *__restrict diag,
                         int32_t *__restrict out, const signed char *__restrict t,
                         matchset_t q, int16_t g, int16_t j, int n, int16_t *__restrict bs,
                         int16_t *__restrict bc) {
  for (int k = 0; k < n; k++) {
    const signed char tk = t[k];
    const int16_t match = (tk == q.same) | (tk == q.lo) | (tk == q.hi);
    const int16_t vd = (int16_t)(diag[k] + 2 * match - 1);
    const int16_t vg = (int16_t)((up[k] > left[k] ? up[k] : left[k]) + g);
    int16_t v = vd > vg ? vd : vg;
    v = v > -1 ? v : (int16_t)-1;
    c[k] = v;
    out[k] = v;
    const int16_t old = bs[k];
    const int16_t better = (int16_t)-(v > old);
    bs[k] = v > old ? v : old;
    bc[k] = (int16_t)((j & better) | (bc[k] & ~better));
  }
}

// Per-target best cell of the fill.
struct bestcells_t {
  int32_t *score;
  int32_t *row;
  int32_t *col;
};

// Sets the row of the best cell to i for the targets whose best score rose during
// row i (`before` holds the scores at the start of the row), then refreshes
// `before`.
template <typename score_t>
void NoteBestRow(const score_t *score, score_t *before, int32_t *row, int32_t i, int n) {
  for (int k = 0; k < n; k++) {
    row[k] = score[k] != before[k] ? i : row[k];
    before[k] = score[k];
  }
}

// Fills rows 1..maxq-1 of the cube (row 0 and column 0 already zero) and reports
// every target's best cell.
// Built twice, for baseline x86-64 and for AVX2, the loader picking the one the CPU
// runs: the AVX2 build doubles the lanes of the kernels above. The dynamic cost
// model lets the kernels vectorise at -O2 too, whose default model refuses loops
// whose trip count (the number of targets) is known only at run time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic")))
#endif
void FillCube(int32_t *cube, const char *query, const signed char *targets, int32_t maxq,
              int32_t tlen, int n, int g, bestcells_t best) {
  const ptrdiff_t rowstride = (ptrdiff_t)(tlen + 1) * n;
  if (tlen <= ALIGN_MAX_SEQ_LEN) {
    // A gap move from a cell of at most 32766 with g = -32768 or -32767 lands below
    // the -1 floor either way, so clamping g keeps every sum within 16 bits.
    const int16_t g16 = (int16_t)(g < -32767 ? -32767 : g);
    int16_t *buf = (int16_t *)AlignedMallocOnPageSize(2 * (size_t)rowstride * sizeof(int16_t) +
                                                      3 * (size_t)n * sizeof(int16_t));
    int16_t *prev = buf, *cur = buf + rowstride;
    int16_t *bs = cur + rowstride, *bc = bs + n, *before = bc + n;
    memset(buf, 0, (2 * (size_t)rowstride + 3 * (size_t)n) * sizeof(int16_t));
    for (int32_t i = 1; i < maxq; i++) {
      const matchset_t q = MatchSet((signed char)query[i - 1]);
      int32_t *out = cube + i * rowstride;
      for (int32_t j = 1; j <= tlen; j++) {
        const ptrdiff_t at = (ptrdiff_t)j * n, bef = at - n;
        FillColumn16(cur + at, cur + bef, prev + at, prev + bef, out + at, targets + bef, q,
                     g16, (int16_t)j, n, bs, bc);
      }
      NoteBestRow(bs, before, best.row, i, n);
      int16_t *swap = prev;
      prev = cur;
      cur = swap;
    }
    for (int k = 0; k < n; k++) {
      best.score[k] = bs[k];
      best.col[k] = bc[k];
    }
    free(buf);
    return;
  }
  int32_t *before = (int32_t *)AlignedMallocOnPageSize((size_t)n * sizeof(int32_t));
  memset(before, 0, (size_t)n * sizeof(int32_t));
  for (int32_t i = 1; i < maxq; i++) {
    const matchset_t q = MatchSet((signed char)query[i - 1]);
    int32_t *cur = cube + i * rowstride;
    const int32_t *prev = cur - rowstride;
    for (int32_t j = 1; j <= tlen; j++) {
      const ptrdiff_t at = (ptrdiff_t)j * n, bef = at - n;
      FillColumn32(cur + at, cur + bef, prev + at, prev + bef, targets + bef, q, g, j, n,
                   best.score, best.col);
    }
    NoteBestRow(best.score, before, best.row, i, n);
  }
  free(before);
}

// Asks the kernel to back a large fresh block with huge pages: a cube allocated for
// one call is touched once, and with 4 KiB pages its page faults cost more than the
// whole fill. Only a hint; failure changes nothing.
void AdviseHugePages(void *block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const uintptr_t page = 4096, start = ((uintptr_t)block + page - 1) & ~(page - 1);
  const uintptr_t end = ((uintptr_t)block + bytes) & ~(page - 1);
  if (bytes >= (size_t)2 << 20 && end > start) madvise((void *)start, end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

// Counts of one traceback.
struct walk_t {
  int32_t qstart, tstart;  // last match met, 0-based
  float mm;                // mismatches walked
  int gaps;                // gap steps walked
};

walk_t Traceback(const int32_t *cube, const char *query, const char *targets, int n,
                 ptrdiff_t rowstride, int g, int budget, int32_t qend, int32_t tend, int k) {
  walk_t w = {0, 0, 0.0f, 0};
  int32_t i = qend, j = tend;
  int b = 0;
  auto cell = [&](int32_t r, int32_t c) { return cube[r * rowstride + (ptrdiff_t)c * n + k]; };
  while (i > 0 && j > 0) {
    const int64_t v = cell(i, j);
    const int s = BaseScore(query[i - 1], targets[(ptrdiff_t)(j - 1) * n + k]);
    if (v == cell(i - 1, j - 1) + s) {
      i--;
      j--;
      if (s > 0) {
        b = budget;
        w.qstart = i;
        w.tstart = j;
      } else {
        w.mm += 1.0f;
        b--;
      }
    } else if (v - g == cell(i, j - 1)) {
      j--;
      w.gaps++;
      b--;
    } else if (v - g == cell(i - 1, j)) {
      i--;
      w.gaps++;
      b--;
    } else {
      // Unreachable with the fill's recurrence: the cube was changed under us.
      fprintf(stderr, "PairwiseMatchGapped PB %d,%d = %d\n", i, j, (int)v);
      ExitProcess(1);
    }
    // Unlike PairwiseMatchGapped, the test is on the cell just left: a final cell
    // of score 0 is still stepped through.
    if (v <= 0 || b < 0) break;
  }
  return w;
}

}  // namespace

int PairwiseMatchGappedConcatTargetsForAssembly(const char *query, const char *targets,
                                                int tlen, hsp_t **results, int gappen,
                                                int32_t *cube, float scorepct,
                                                int n_targets, int budget, int reflen,
                                                int endslack) {
  if (n_targets <= 0) return 1;
  const int n = n_targets;
  const size_t qlen = strlen(query);
  // Sizes checked step by step so that the product cannot overflow 64 bits.
  bool refuse = tlen < 0 || qlen >= (size_t)kMaxCubeCells;
  int64_t cells = 0;
  if (!refuse) {
    cells = (int64_t)(qlen + 1) * ((int64_t)tlen + 1);
    refuse = cells >= kMaxCubeCells || cells * n >= kMaxCubeCells;
    cells *= n;
  }
  if (refuse) {
    for (int k = 0; k < n; k++) InitHsp(results[k]);
    return 0;
  }
  const int32_t maxq = (int32_t)qlen + 1, maxonet = tlen + 1;
  const ptrdiff_t rowstride = (ptrdiff_t)maxonet * n;
  const int g = -abs((int)(int16_t)gappen);
  for (int k = 0; k < n; k++) results[k]->qend = results[k]->tend = 0;

  int32_t *C = cube;
  if (C == nullptr) {
    C = (int32_t *)AlignedMallocOnPageSize((size_t)cells * sizeof(int32_t));
    AdviseHugePages(C, (size_t)cells * sizeof(int32_t));
  }
  // Every interior cell is written by the fill, so zeroing row 0 and column 0
  // leaves the cube exactly as a full clear would, at a fraction of the traffic.
  memset(C, 0, (size_t)rowstride * sizeof(int32_t));
  for (int32_t i = 1; i < maxq; i++) memset(C + i * rowstride, 0, (size_t)n * sizeof(int32_t));

  int32_t *state = (int32_t *)AlignedMallocOnPageSize(3 * (size_t)n * sizeof(int32_t));
  memset(state, 0, 3 * (size_t)n * sizeof(int32_t));
  bestcells_t best = {state, state + n, state + 2 * (size_t)n};
  FillCube(C, query, (const signed char *)targets, maxq, tlen, n, g, best);

  const float minscore = (float)reflen * scorepct / 100;
  for (int k = 0; k < n; k++) {
    hsp_t *h = results[k];
    h->qend = best.row[k];
    h->tend = best.col[k];
    if ((int64_t)h->tend + endslack < tlen || minscore > (float)best.score[k]) h->tend = 0;
  }
  for (int k = 0; k < n; k++) {
    hsp_t *h = results[k];
    if (h->qend <= 0 || h->tend <= 0) {
      InitHsp(h);
      continue;
    }
    walk_t w = Traceback(C, query, targets, n, rowstride, g, budget, h->qend, h->tend, k);
    h->strand = '+';
    h->qstart = w.qstart + 1;
    h->tstart = w.tstart + 1;
    h->len = h->qend - h->qstart + 1;
    h->mm = w.mm;
    h->gap = (int16_t)(w.gaps > INT16_MAX ? INT16_MAX : w.gaps);  // saturates, never wraps
    h->pci = (((float)h->len - w.mm) - (float)w.gaps) * 100.0f / (float)h->len;
  }
  free(state);
  if (cube == nullptr) free(C);
  return 1;
}

void PrintMatConcatTargets(const int32_t *cube, int maxq, int maxonet, int n_targets) {
  fprintf(stderr, "maxq=%d, maxonet=%d, n_targets=%d\n", maxq, maxonet, n_targets);
  const ptrdiff_t rowstride = (ptrdiff_t)maxonet * n_targets;
  for (int k = 0; k < n_targets; k++) {
    fprintf(stderr, "T%d\t", k);
    for (int i = 0; i < maxq; i++) fprintf(stderr, "\t%d", i);
    fputc('\n', stderr);
    for (int j = 0; j < maxonet; j++) {
      fprintf(stderr, "%d\t", j);
      for (int i = 0; i < maxq; i++)
        fprintf(stderr, "\t%d", cube[i * rowstride + (ptrdiff_t)j * n_targets + k]);
      fputc('\n', stderr);
    }
    fputc('\n', stderr);
  }
}
