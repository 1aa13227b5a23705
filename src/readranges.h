// Whole-table stages over ranges of reads, on the run's threads.
//
// For stages in which the work on one read changes nothing that the work on
// another read looks at (its own lists and status; partners' statuses and
// identifiers only read): the table comes out the same whatever the cut, so the
// reads 0..max are cut into contiguous ranges that the threads take in turn. Counts
// are summed per range and added in range order.
#ifndef OVSIFT_READRANGES_H
#define OVSIFT_READRANGES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workerpool.h"

// Calls fn(first, last) (identifiers, both inclusive) over 0..max on up to `nthreads`
// threads and returns the sum (operator +=) of what the calls return, in range order.
// With one thread, a single call covers 0..max.
template <class Fn>
auto ForEachReadRange(int nthreads, uint32_t max, Fn fn) -> decltype(fn(uint64_t(0), uint64_t(0))) {
  using sum_t = decltype(fn(uint64_t(0), uint64_t(0)));
  const uint64_t n = static_cast<uint64_t>(max) + 1;
  uint64_t threads = static_cast<uint64_t>(nthreads < 1 ? 1 : nthreads);
  // A few reads are not worth a thread.
  if (n < 256 * threads) threads = 1;
  if (threads <= 1) return fn(static_cast<uint64_t>(0), static_cast<uint64_t>(max));
  // Reads differ in their work: many ranges, each taken by the first thread free.
  const uint64_t step = std::max<uint64_t>(256, n / (threads * 16));
  std::vector<sum_t> sums(static_cast<size_t>((n + step - 1) / step), sum_t{});
  RunPieces(static_cast<int>(threads), sums.size(), [&](uint64_t k) {
    const uint64_t first = k * step;
    const uint64_t last = std::min(first + step, n) - 1;
    sums[static_cast<size_t>(k)] = fn(first, last);
  });
  sum_t total{};
  for (const sum_t &s : sums) total += s;
  return total;
}

#endif
