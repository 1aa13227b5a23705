// Whole-table stages over ranges of reads, on the threads of the reading passes.
//
// For stages in which the work on one read changes nothing that the work on
// another read looks at (its own lists and status; partners' statuses and
// identifiers only read): the table comes out the same whatever the cut, so the
// reads 0..max are cut into one contiguous range per thread. Counts are summed per
// range and added in range order.
#ifndef OVSIFT_READRANGES_H
#define OVSIFT_READRANGES_H

#include <cstdint>
#include <thread>
#include <vector>

// Threads for the stages: those of the reading passes, or 1 when set serial (a run
// that follows reads in stage order wants its reports in read order as they happen).
int StageThreads();
void SetStagesSerial(bool serial);

// Calls fn(first, last) (identifiers, both inclusive) over 0..max and returns the
// sum (operator +=) of what the calls return, in range order.
template <class Fn>
auto ForEachReadRange(uint32_t max, Fn fn) -> decltype(fn(uint64_t(0), uint64_t(0))) {
  using sum_t = decltype(fn(uint64_t(0), uint64_t(0)));
  const uint64_t n = static_cast<uint64_t>(max) + 1;
  uint64_t threads = static_cast<uint64_t>(StageThreads());
  // A few reads are not worth a thread.
  if (n < 256 * threads) threads = 1;
  if (threads <= 1) return fn(static_cast<uint64_t>(0), static_cast<uint64_t>(max));
  std::vector<sum_t> sums(threads, sum_t{});
  std::vector<std::thread> pool;
  const uint64_t step = (n + threads - 1) / threads;
  for (uint64_t t = 1; t < threads; t++) {
    uint64_t first = t * step;
    if (first >= n) break;
    uint64_t last = first + step - 1 < n - 1 ? first + step - 1 : n - 1;
    pool.emplace_back([&sums, &fn, t, first, last]() { sums[t] = fn(first, last); });
  }
  sums[0] = fn(static_cast<uint64_t>(0), step - 1 < n - 1 ? step - 1 : n - 1);
  for (std::thread &th : pool) th.join();
  sum_t total{};
  for (const sum_t &s : sums) total += s;
  return total;
}

#endif
