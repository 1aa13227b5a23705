// The helper threads kept for the run: every part of every job runs once, side by
// side, whether the helpers are spinning or asleep when the job comes, and calls
// made inside a job or from two threads at once still run every part.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "workerpool.h"

namespace {

struct countjob_t {
  std::vector<std::atomic<int>> runs;
  std::vector<std::thread::id> where;
  explicit countjob_t(int parts) : runs(static_cast<size_t>(parts)), where(static_cast<size_t>(parts)) {}
};

void CountPart(void *ctx, int k) {
  countjob_t &j = *static_cast<countjob_t *>(ctx);
  j.runs[static_cast<size_t>(k)]++;
  j.where[static_cast<size_t>(k)] = std::this_thread::get_id();
}

// Runs a job of `parts` parts; every part must have run once, part 0 on this thread.
void RunAndCheck(int parts) {
  countjob_t job(parts);
  RunOnWorkers(parts, CountPart, &job);
  for (int k = 0; k < parts; k++) EXPECT_EQ(job.runs[static_cast<size_t>(k)].load(), 1) << "part " << k;
  EXPECT_EQ(job.where[0], std::this_thread::get_id());
}

TEST(WorkerPool, EveryPartOfEveryJobRunsOnce) {
  // Jobs back to back (the helpers spinning), with part counts going up and down.
  for (int round = 0; round < 200; round++) RunAndCheck(1 + round % 5);
  EXPECT_GE(WorkerPoolHelpers(), 4);
  // After a pause longer than the spin, the helpers sleep: the job wakes them.
  for (int round = 0; round < 5; round++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    countjob_t job(5);
    RunOnWorkers(5, CountPart, &job);
    for (int k = 0; k < 5; k++) EXPECT_EQ(job.runs[static_cast<size_t>(k)].load(), 1);
    // Parts 1..4 ran on the helpers, not on this thread.
    for (int k = 1; k < 5; k++) EXPECT_NE(job.where[static_cast<size_t>(k)], std::this_thread::get_id());
  }
}

// A part that runs a job of its own: that job's parts run in turn on the part's
// thread, and the outer job is not disturbed.
TEST(WorkerPool, AJobInsideAPartRunsInTurn) {
  struct outer_t {
    std::atomic<int> inner_parts{0};
    std::atomic<int> inner_elsewhere{0};
  } outer;
  RunOnWorkers(3, [](void *ctx, int) {
    outer_t &o = *static_cast<outer_t *>(ctx);
    countjob_t job(4);
    RunOnWorkers(4, CountPart, &job);
    for (int k = 0; k < 4; k++) {
      o.inner_parts += job.runs[static_cast<size_t>(k)].load();
      if (job.where[static_cast<size_t>(k)] != std::this_thread::get_id()) o.inner_elsewhere++;
    }
  }, &outer);
  EXPECT_EQ(outer.inner_parts.load(), 12);
  EXPECT_EQ(outer.inner_elsewhere.load(), 0);
}

TEST(WorkerPool, TwoThreadsCallingAtOnceBothGetEveryPart) {
  std::atomic<int> failures{0};
  auto caller = [&failures]() {
    for (int round = 0; round < 100; round++) {
      countjob_t job(3);
      RunOnWorkers(3, CountPart, &job);
      for (int k = 0; k < 3; k++)
        if (job.runs[static_cast<size_t>(k)].load() != 1) failures++;
    }
  };
  std::thread a(caller), b(caller);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
