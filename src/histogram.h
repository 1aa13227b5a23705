// Histograms with fixed bins: counted with a few integer operations per value, with
// no allocation (the counts live in the record), and summed bin by bin, so that the
// counts of a file scanned in blocks on any number of threads are those of one scan.
//
// Two layouts:
//   HIST_IDENTITY  identities in hundredths of a percent (the `pci` of the read
//                  table): 40 bins of 0.5 % from 80 % to 100 %, each holding its lower
//                  edge and not its upper one, except the last, which holds 100 %
//                  too; below 80 % and above 100 % counted apart.
//   HIST_LOG       counts and lengths (integers >= 0): bins of one value each from 0
//                  to 8, then four bins per doubling (8, 10, 12, 14, 16, 20, 24, 28,
//                  32, 40, ...): a bin's upper edge is at most 1.25 times its lower
//                  one, and every edge is an integer. Each bin holds its lower edge
//                  and the values up to, not including, its upper edge. Negative
//                  values are counted below; values from 2^33 on above.
#ifndef OVSIFT_HISTOGRAM_H
#define OVSIFT_HISTOGRAM_H

#include <cstdint>
#include <string>
#include <vector>

enum histkind_t : uint8_t { HIST_IDENTITY = 0, HIST_LOG = 1 };

const int kIdentityBins = 40;
const int kIdentityLow = 8000;   // hundredths of a percent
const int kIdentityHigh = 10000;
const int kIdentityWidth = (kIdentityHigh - kIdentityLow) / kIdentityBins;
const int kLogBins = 128;        // covers 0 .. 2^33 - 1
const int kHistMaxBins = kLogBins;

struct histogram_t {
  histkind_t kind;
  long long below;             // values under the first bin
  long long above;             // values over the last bin
  long long n[kHistMaxBins];   // by bin (only the kind's bins are used)
};

// An empty histogram of the layout.
histogram_t HistNew(histkind_t kind);

// The bin of a value of HIST_LOG (v >= 0 and < 2^33).
inline int LogBin(uint64_t v) {
  if (v < 8) return static_cast<int>(v);
  const int e = 63 - __builtin_clzll(v);  // v lies in [2^e, 2^(e+1))
  return 4 * (e - 1) + static_cast<int>((v >> (e - 2)) & 3);
}

// Counts one value: hundredths of a percent for HIST_IDENTITY, the value itself for
// HIST_LOG.
inline void HistAdd(histogram_t *h, int64_t v) {
  if (h->kind == HIST_IDENTITY) {
    if (v < kIdentityLow) {
      h->below++;
    } else if (v > kIdentityHigh) {
      h->above++;
    } else {
      const int64_t bin = (v - kIdentityLow) / kIdentityWidth;
      h->n[bin < kIdentityBins ? bin : kIdentityBins - 1]++;
    }
  } else if (v < 0) {
    h->below++;
  } else if (v >= (int64_t(1) << 33)) {
    h->above++;
  } else {
    h->n[LogBin(static_cast<uint64_t>(v))]++;
  }
}

// Adds the counts of `from` (of the same layout) to `into`.
void HistMerge(histogram_t *into, const histogram_t &from);

// The bins of the layout.
int HistBins(const histogram_t &h);

// Edge i (0 .. HistBins) in the histogram's unit: percent for HIST_IDENTITY, the
// value for HIST_LOG. Bin i lies from edge i to edge i + 1.
double HistEdge(const histogram_t &h, int i);

// The bin that holds `value` (in the histogram's unit), clamped to the bins.
int HistBinOf(const histogram_t &h, double value);

// Every value counted, below and above included.
long long HistTotal(const histogram_t &h);

// The bins worth showing: all of them for HIST_IDENTITY; for HIST_LOG, from the first
// bin that holds a value to the last, widened to hold every value of `marks` (the
// thresholds to be drawn on it); bin 0 alone when nothing is counted or marked.
void HistShownBins(const histogram_t &h, const std::vector<double> &marks, int *first,
                   int *last);

// A threshold drawn on a histogram: the option that sets it and its value, in the
// histogram's unit.
struct histmark_t {
  std::string option;  // without its dashes ("minpci")
  double value;
};

// A histogram as a report shows it: what was counted, its unit, its thresholds.
struct histview_t {
  std::string name;   // key in the report ("identity", "overlap_length", ...)
  std::string title;  // for a reader ("Identity of the overlap lines")
  std::string unit;   // "percent", "bases", "overlaps"
  const histogram_t *h;
  std::vector<histmark_t> marks;
};

#endif
