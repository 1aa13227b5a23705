// System helpers of the shared library: fatal exit, file listing, stack limit,
// aligned allocation.
#ifndef OVSIFT_GENERAL_SYSTEM_H
#define OVSIFT_GENERAL_SYSTEM_H

#include <cstddef>

// Writes "<message>\n" on standard error and ends the process with status 1.
[[noreturn]] void Fatal(const char *message);

// Allocates `size` bytes aligned on 64 bytes, released with free(). On failure ends
// the process through Fatal.
void *AlignedMallocOnPageSize(size_t size);

#endif
