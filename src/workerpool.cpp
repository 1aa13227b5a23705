#include "workerpool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// How long a thread spins on the next job, or on the end of the other parts, before
// it sleeps: long enough to bridge the serial moments between two stages (a log
// line, a short count), short enough not to hold a processor through a long one.
constexpr std::chrono::microseconds kSpin(2000);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until ready() or for kSpin; returns ready().
template <class Ready>
bool SpinFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (unsigned n = 1;; n++) {
    if (ready()) return true;
    Pause();
    if ((n & 255) == 0 && std::chrono::steady_clock::now() >= until) return ready();
  }
}

struct pool_t {
  std::mutex m;
  std::condition_variable wake;  // a new job (gen moved on)
  std::condition_variable done;  // the last helper part of a job returned
  std::atomic<uint64_t> gen{0};
  std::atomic<int> pending{0};   // helpers yet to finish the current job (every helper
                                 // answers every job, with or without a part in it, so
                                 // that none is still reading one when the next comes)
  std::atomic<bool> busy{false}; // a job is running
  // The job, written before gen moves on and read after it has.
  int parts = 0;
  void (*part)(void *, int) = nullptr;
  void *ctx = nullptr;
  std::vector<std::thread> helpers;  // helper i runs part i + 1
};

// Made once and never destroyed: the helpers sleep through the end of the process.
pool_t &Pool() {
  static pool_t *pool = new pool_t;
  return *pool;
}

thread_local bool t_in_part = false;

void HelperMain(pool_t *p, int k, uint64_t seen) {
  t_in_part = true;
  for (;;) {
    if (!SpinFor([&] { return p->gen.load(std::memory_order_acquire) != seen; })) {
      std::unique_lock<std::mutex> lock(p->m);
      p->wake.wait(lock, [&] { return p->gen.load(std::memory_order_acquire) != seen; });
    }
    seen = p->gen.load(std::memory_order_acquire);
    if (k < p->parts) p->part(p->ctx, k);
    if (p->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lock(p->m);
      p->done.notify_one();
    }
  }
}

void RunInTurn(int parts, void (*part)(void *, int), void *ctx) {
  for (int k = 0; k < parts; k++) part(ctx, k);
}

}  // namespace

int WorkerPoolHelpers() {
  pool_t &p = Pool();
  std::lock_guard<std::mutex> lock(p.m);
  return static_cast<int>(p.helpers.size());
}

void RunOnWorkers(int parts, void (*part)(void *ctx, int k), void *ctx) {
  if (parts <= 1 || t_in_part) return RunInTurn(parts, part, ctx);
  pool_t &p = Pool();
  if (p.busy.exchange(true, std::memory_order_acquire)) return RunInTurn(parts, part, ctx);
  // Helpers are started when a job first needs them; one that cannot be started
  // leaves its parts to the calling thread.
  int helped = parts;
  {
    std::lock_guard<std::mutex> lock(p.m);
    const uint64_t now = p.gen.load(std::memory_order_relaxed);
    while (static_cast<int>(p.helpers.size()) < parts - 1) {
      try {
        p.helpers.emplace_back(HelperMain, &p, static_cast<int>(p.helpers.size()) + 1, now);
      } catch (const std::system_error &) {
        break;
      }
    }
    if (static_cast<int>(p.helpers.size()) < parts - 1) helped = static_cast<int>(p.helpers.size()) + 1;
    p.parts = helped;
    p.part = part;
    p.ctx = ctx;
    p.pending.store(static_cast<int>(p.helpers.size()), std::memory_order_relaxed);
    p.gen.fetch_add(1, std::memory_order_release);
  }
  p.wake.notify_all();
  // The helpers use the job until they are done with it, even when a part of this
  // thread leaves by an exception.
  auto finish = [&p]() {
    t_in_part = false;
    if (!SpinFor([&] { return p.pending.load(std::memory_order_acquire) == 0; })) {
      std::unique_lock<std::mutex> lock(p.m);
      p.done.wait(lock, [&] { return p.pending.load(std::memory_order_acquire) == 0; });
    }
    p.busy.store(false, std::memory_order_release);
  };
  t_in_part = true;
  try {
    part(ctx, 0);
    for (int k = helped; k < parts; k++) part(ctx, k);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}
