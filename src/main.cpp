#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <malloc.h>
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

// Blocks come and go all through a run (a pass's block results and list runs, the
// stages' scratch arrays, lists that grow): the heap keeps what is freed for the
// next ones. By default the C library maps every block above a threshold afresh and
// unmaps it when freed, and returns the heap's free top to the system; each fresh
// page then costs a fault, which zeroes a whole huge page, and on a virtual machine
// goes through the hypervisor. Blocks up to 32 MB (the library's largest threshold)
// now come from the heap, and its top is kept: the peak resident memory stays the
// same, since what is kept is reused rather than added to.
void KeepFreedMemoryInTheHeap() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace

int main(int argc, char **argv) {
  UseHugePagesForTheHeap(argv);
  KeepFreedMemoryInTheHeap();
  // Buffers of the C++ library that cannot grow end the run like the lists do.
  std::set_new_handler([]() { OutOfMemory("a buffer of the run"); });
  return OvsiftMain(argc, argv);
}
