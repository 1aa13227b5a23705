/*
 * Exercises the operating-system helpers: file listing, process exit, processor count, aligned
 * allocation and stack limit. Whatever ends the process or changes its limits or processor binding
 * runs inside EXPECT_EXIT, whose forked child reports back through its exit status and stderr, so
 * the test process itself stays unchanged. The exception is the exit hook, which is also tested
 * in-process by throwing out of the exit path; it is global state and has to be reset afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "general/system.h"
#include "test_files.h"

namespace {

// Besides returning the names, checks two rules on each call: the array ends with a null pointer,
// and GetListOfFiles reports the same count. The names are copied before FreeListedFiles releases
// them.
std::vector<std::string> List(const std::string &pattern) {
  char **names = nullptr;
  size_t n = ListFiles(pattern.c_str(), &names);
  std::vector<std::string> out;
  for (size_t i = 0; i < n; i++) out.emplace_back(names[i]);
  // Holds for no match too: with n = 0 the array must still exist and hold the null at index 0.
  EXPECT_EQ(names[n], nullptr);
  FreeListedFiles(names);
  EXPECT_EQ(static_cast<size_t>(GetListOfFiles(pattern.c_str())), n);
  return out;
}

using Names = std::vector<std::string>;

TEST(ListFiles, ExpandsWildcardsSortedWithoutHiddenFiles) {
  TempDir d;
  d.Touch("b.fa");
  d.Touch("a.fa");
  d.Touch(".hidden.fa");
  d.Touch("c.txt");
  EXPECT_EQ(List(d.path + "/*.fa"), (Names{d.path + "/a.fa", d.path + "/b.fa"}));
  EXPECT_EQ(List(d.path + "/?.txt"), (Names{d.path + "/c.txt"}));
  EXPECT_EQ(List(d.path + "/[ab].fa"), (Names{d.path + "/a.fa", d.path + "/b.fa"}));
  EXPECT_EQ(List(d.path + "/c.txt"), (Names{d.path + "/c.txt"}));
}

// Matched files keep the path given in the pattern, while entries of a matched directory come
// without it. Expansion goes one level deep: inner is listed by name and not opened.
TEST(ListFiles, DirectoryContributesItsEntriesLikeLs) {
  TempDir d;
  std::string sub = d.Mkdir("sub");
  d.Touch("sub/zeta");
  d.Touch("sub/alpha");
  d.Touch("sub/.dot");
  d.Mkdir("sub/inner");
  d.Touch("top.fa");
  // A single directory: its entries, bare, sorted, hidden ones left out.
  EXPECT_EQ(List(sub), (Names{"alpha", "inner", "zeta"}));
  // Files and directories together: the files first, then the directory entries.
  EXPECT_EQ(List(d.path + "/*"), (Names{d.path + "/top.fa", "alpha", "inner", "zeta"}));
}

TEST(ListFiles, PatternIsNeverShellSyntax) {
  TempDir d;
  const Names hostile = {"a b.fa", "x;touch pwned1", "$(touch pwned2).fa", "q'uo\"te.fa",
                         "`touch pwned3`", "x|y&z>w"};
  for (const std::string &n : hostile) d.Touch(n);
  // None of these names holds a glob wildcard, so each one used as a pattern must match exactly
  // itself.
  for (const std::string &n : hostile)
    EXPECT_EQ(List(d.path + "/" + n), (Names{d.path + "/" + n})) << n;
  EXPECT_EQ(List(d.path + "/*").size(), hostile.size());
  // Patterns that a shell would run as commands name nothing here.
  EXPECT_EQ(List(d.path + "/nothing; touch " + d.path + "/pwned4"), Names{});
  EXPECT_EQ(List(d.path + "/$(touch " + d.path + "/pwned5)"), Names{});
  EXPECT_EQ(List(d.path + "/`touch " + d.path + "/pwned6`"), Names{});
  EXPECT_EQ(List(d.path + "/x' ; touch '" + d.path + "/pwned7"), Names{});
  for (const char *p : {"pwned1", "pwned2", "pwned3", "pwned4", "pwned5", "pwned6", "pwned7"})
    EXPECT_FALSE(d.Exists(p)) << p;
}

TEST(ListFiles, NoMatchGivesZero) {
  TempDir d;
  EXPECT_EQ(List(d.path + "/*.none"), Names{});
  EXPECT_EQ(List(d.path + "/missing"), Names{});
  EXPECT_EQ(List(d.path), Names{});  // an empty directory
}

TEST(GetExePath, ReportsItIsNotImplemented) {
  testing::internal::CaptureStderr();
  GetExePath("/usr/bin/x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GetExePath not implemented yet >/usr/bin/x<\n");
}

TEST(Fatal, PrintsMessageAndExitsWithOne) {
  EXPECT_EXIT(Fatal("boom"), testing::ExitedWithCode(1), "^boom\n$");
}

TEST(ExitProcess, EndsWithTheStatusAndFlushesOutput) {
  EXPECT_EXIT((fputs("pending", stderr), ExitProcess(3)), testing::ExitedWithCode(3), "^pending$");
  EXPECT_EXIT(ExitProcess(0), testing::ExitedWithCode(0), "");
}

struct ExitCaught {
  int status;
};
int g_hook_calls = 0;
// Throwing unwinds out of ExitProcess before the process ends, which lets a test observe the
// status and carry on.
void ThrowingHook(int status) {
  g_hook_calls++;
  throw ExitCaught{status};
}
void ReturningHook(int) { g_hook_calls++; }

// Fatal and OutOfMemory both reach the hook, with statuses 1 and 255. SetExitHook returns the hook
// it replaces: null at first, ThrowingHook at the reset.
TEST(ExitProcess, HookSeesTheStatusAndMayTakeControlBack) {
  g_hook_calls = 0;
  EXPECT_EQ(SetExitHook(ThrowingHook), nullptr);
  testing::internal::CaptureStderr();
  int seen = -1;
  try {
    Fatal("caught");
  } catch (const ExitCaught &e) {
    seen = e.status;
  }
  EXPECT_EQ(seen, 1);
  try {
    OutOfMemory("a test block");
  } catch (const ExitCaught &e) {
    seen = e.status;
  }
  EXPECT_EQ(seen, 255);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "caught\novsift/FATAL error: out of memory while allocating a test block\n");
  EXPECT_EQ(g_hook_calls, 2);
  // Without this reset, later exits in this process would throw instead of ending it.
  EXPECT_EQ(SetExitHook(nullptr), ThrowingHook);
  // A hook that returns does not keep the process alive.
  EXPECT_EXIT((SetExitHook(ReturningHook), ExitProcess(4)), testing::ExitedWithCode(4), "");
}

TEST(OutOfMemory, PrintsOneLineNamingTheDataAndExitsWith255) {
  EXPECT_EXIT(OutOfMemory("an overlap list"), testing::ExitedWithCode(255),
              "^ovsift/FATAL error: out of memory while allocating an overlap list\n$");
  // A name too long for the message's buffer is cut, and the line still ends.
  std::string longname(2000, 'x');
  EXPECT_EXIT(OutOfMemory(longname.c_str()), testing::ExitedWithCode(255),
              "^ovsift/FATAL error: out of memory while allocating x+\n$");
}

// Binds the calling process to the first processor it may run on.
void BindToOneProcessor() {
  // The failure statuses 100 and 101 can't be mistaken for the processor count of 1 that the
  // caller expects as exit status.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) exit(100);
  // Searches the allowed set because processor 0 may not be in it, and binding to a processor
  // outside the set could fail.
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &set)) first++;
  CPU_ZERO(&set);
  CPU_SET(first, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) exit(101);
}

// The child returns the count as its exit status, so ExitedWithCode(1) is the actual check that
// one processor is usable.
TEST(UsableProcessors, AtMostTheOnlineOnesAndNoMoreThanTheAffinityAllows) {
  const int usable = UsableProcessors();
  EXPECT_GE(usable, 1);
  EXPECT_LE(usable, sysconf(_SC_NPROCESSORS_ONLN));
  // A process bound to one processor (a batch job's share of a node) may use one.
  EXPECT_EXIT(
      {
        BindToOneProcessor();
        exit(UsableProcessors());
      },
      ::testing::ExitedWithCode(1), "");
}

// Sizes lie below, at and above the 64-byte boundary, since alignment must not depend on the size.
// The block is released with plain free.
TEST(AlignedMallocOnPageSize, AlignsOn64Bytes) {
  for (size_t size : {1u, 63u, 64u, 1000u, 1u << 20}) {
    void *p = AlignedMallocOnPageSize(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << size;
    free(p);
  }
}

rlim_t SoftStackLimit() {
  struct rlimit rl;
  getrlimit(RLIMIT_STACK, &rl);
  return rl.rlim_cur;
}

// Limits are changed in a child process (the death-test fork) only; the child
// exits 0 when what it checked held.
void SetSoftStackLimit(rlim_t soft) {
  // Reads the current limits first so that the hard limit is passed back unchanged.
  struct rlimit rl;
  getrlimit(RLIMIT_STACK, &rl);
  rl.rlim_cur = soft;
  if (setrlimit(RLIMIT_STACK, &rl) != 0) exit(3);
}

// Sets both limits together because a soft limit may not exceed the hard one. An unprivileged
// process can't raise a lowered hard limit again, so this belongs in a child only.
void SetHardStackLimit(rlim_t limit) {
  struct rlimit rl;
  rl.rlim_cur = limit;
  rl.rlim_max = limit;
  if (setrlimit(RLIMIT_STACK, &rl) != 0) exit(3);
}

// SetStackSize takes KiB while the limit is in bytes: 32 * 1024 KiB is 32 MiB, or 32u << 20.
// Status 2 means a wrong limit, 3 a failed setup.
TEST(SetStackSize, RaisesTheSoftLimit) {
  EXPECT_EXIT(
      {
        SetSoftStackLimit(16u << 20);
        SetStackSize(32 * 1024);
        exit(SoftStackLimit() == (32u << 20) ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

// A request for 1024 KiB, or 1 MiB, must leave the 16 MiB limit in place.
TEST(SetStackSize, NeverLowersTheLimit) {
  EXPECT_EXIT(
      {
        SetSoftStackLimit(16u << 20);
        SetStackSize(1024);
        exit(SoftStackLimit() == (16u << 20) ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
  struct rlimit rl;
  getrlimit(RLIMIT_STACK, &rl);
  // The soft limit can be made unlimited only under an unlimited hard limit. RLIM_INFINITY then
  // has to count as larger than the 1 GiB requested.
  if (rl.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "hard stack limit is not unlimited";
  EXPECT_EXIT(
      {
        SetSoftStackLimit(RLIM_INFINITY);
        SetStackSize(1 << 20);
        exit(SoftStackLimit() == RLIM_INFINITY ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

// Asks for 16 * 1024 KiB, the 16777216 bytes in the message, under a hard limit of 8 MiB. The
// block has no exit of its own, so a SetStackSize that returned would fail the test.
TEST(SetStackSize, FailsAboveTheHardLimit) {
  EXPECT_EXIT(
      {
        SetHardStackLimit(8u << 20);
        SetStackSize(16 * 1024);
      },
      testing::ExitedWithCode(1),
      "^Error, unable to set the stacksize limit to 16777216, do it and re run\n$");
}

}  // namespace

// Workers that meet faults together each end the process: it ends once, with a
// status, never by a crash in two exits at once.
TEST(SystemDeathTest, ThreadsEndingTheProcessTogetherEndItOnce) {
  // Repeated because whether the exits collide depends on thread timing, and one round could miss
  // it.
  for (int round = 0; round < 20; round++) {
    EXPECT_EXIT(
        {
          std::vector<std::thread> threads;
          for (int t = 0; t < 4; t++) threads.emplace_back([] { ExitProcess(3); });
          for (std::thread &t : threads) t.join();
        },
        ::testing::ExitedWithCode(3), "");
  }
}
