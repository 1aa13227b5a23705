#include <climits>
#include <new>

#include <malloc.h>

#include "driver.h"
#include "general/system.h"

namespace {

// Worker threads allocate little: they share the one heap (no arena of their own,
// each of which would reserve 64 MB of address space and swell the peak memory
// report). Blocks come and go all through a run (a pass's block results and list
// runs, the stages' scratch arrays, lists that grow): the heap keeps what is freed for
// the next ones. By default the C library maps every block above a threshold afresh
// and unmaps it when freed, and returns the heap's free top to the system; each fresh
// page then costs a fault, and on a virtual machine goes through the hypervisor.
// Blocks up to 32 MB (the library's largest threshold) come from the heap, and its
// top is kept: the peak resident memory stays the same, since what is kept is reused
// rather than added to.
void SetUpTheHeap() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace

int main(int argc, char **argv) {
  SetUpTheHeap();
  // Buffers of the C++ library that cannot grow end the run like the lists do.
  std::set_new_handler([]() { OutOfMemory("a buffer of the run"); });
  return OvsiftMain(argc, argv);
}
