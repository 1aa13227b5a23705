/*
 * Computes the bins, edges and totals of the fixed-layout histograms. HistBins and HistEdge turn a
 * layout into numbers, and HistBinOf, HistTotal and HistShownBins build on them. Records of one
 * layout add up bin by bin, in whatever order they are merged.
 */
#include "histogram.h"

#include <cmath>

histogram_t HistNew(histkind_t kind) {
  histogram_t h;
  h.kind = kind;
  h.below = 0;
  h.above = 0;
  for (long long &c : h.n) c = 0;
  return h;
}

void HistMerge(histogram_t *into, const histogram_t &from) {
  into->below += from.below;
  into->above += from.above;
  for (int i = 0; i < kHistMaxBins; i++) into->n[i] += from.n[i];
}

int HistBins(const histogram_t &h) { return h.kind == HIST_IDENTITY ? kIdentityBins : kLogBins; }

double HistEdge(const histogram_t &h, int i) {
  if (h.kind == HIST_IDENTITY) return (kIdentityLow + i * kIdentityWidth) / 100.0;
  if (i < 8) return i;
  const int e = i / 4 + 1;
  const int m = i % 4;
  // Inverts LogBin: bin 13 has e = 4 and m = 1, so its lower edge is 5 * 2^2 = 20.
  return std::ldexp(4 + m, e - 2);
}

int HistBinOf(const histogram_t &h, double value) {
  const int bins = HistBins(h);
  if (!(value >= HistEdge(h, 0))) return 0;  // NaN too
  if (value >= HistEdge(h, bins)) return bins - 1;
  if (h.kind == HIST_IDENTITY) {
    const int bin = static_cast<int>(std::floor((value * 100.0 - kIdentityLow) / kIdentityWidth));
    // A value just under 100 can round up to the last edge when multiplied, which would give bin
    // 40; it goes to bin 39.
    return bin < bins ? bin : bins - 1;
  }
  return LogBin(static_cast<uint64_t>(value));
}

long long HistTotal(const histogram_t &h) {
  long long n = h.below + h.above;
  for (int i = 0; i < HistBins(h); i++) n += h.n[i];
  return n;
}

void HistShownBins(const histogram_t &h, const std::vector<double> &marks, int *first,
                   int *last) {
  const int bins = HistBins(h);
  if (h.kind == HIST_IDENTITY) {
    *first = 0;
    *last = bins - 1;
    return;
  }
  int lo = bins, hi = -1;
  for (int i = 0; i < bins; i++) {
    if (h.n[i] == 0) continue;
    if (i < lo) lo = i;
    hi = i;
  }
  for (double v : marks) {
    const int b = HistBinOf(h, v);
    if (b < lo) lo = b;
    if (b > hi) hi = b;
  }
  if (hi < 0) lo = hi = 0;
  *first = lo;
  *last = hi;
}
