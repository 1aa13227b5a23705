#include "general/system.h"

#include <cstdio>
#include <cstdlib>

void Fatal(const char *message) {
  fprintf(stderr, "%s\n", message);
  exit(1);
}

void *AlignedMallocOnPageSize(size_t size) {
  void *p = nullptr;
  if (posix_memalign(&p, 64, size == 0 ? 64 : size) != 0 || p == nullptr)
    Fatal("Unable to allocate via AlignedMallocOnPageSize\n");
  return p;
}
