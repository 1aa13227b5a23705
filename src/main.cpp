#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include "driver.h"
#include "general/system.h"

namespace {

// The read table's lists make up most of the memory of a run, filled once, page
// after page: the C library backs its heap with transparent huge pages when its
// tunable asks for it, which spares a fifth of the run's time in page faults. Worker
// threads allocate little, so they share the one heap (no arena of their own, each
// of which would reserve 64 MB of address space and swell the peak memory report).
// The tunables are read at start-up only, so the program starts itself again, once,
// with them added (same process, same arguments).
void UseHugePagesForTheHeap(char **argv) {
  const char *kTunable = "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1";
  const char *have = getenv("GLIBC_TUNABLES");
  if (have != nullptr && strstr(have, "glibc.malloc.hugetlb") != nullptr) return;
  std::string value = have != nullptr && *have != '\0' ? std::string(have) + ":" + kTunable : kTunable;
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not possible here (no /proc): run as we are, without the variable.
  if (have != nullptr)
    setenv("GLIBC_TUNABLES", have, 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

}  // namespace

int main(int argc, char **argv) {
  UseHugePagesForTheHeap(argv);
  // Buffers of the C++ library that cannot grow end the run like the lists do.
  std::set_new_handler([]() { OutOfMemory("a buffer of the run"); });
  return OvsiftMain(argc, argv);
}
