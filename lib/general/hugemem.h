// Memory that lives until the process ends, for large data written once and read
// many times (a read table and its overlap lists): carved from blocks of 64 MB mapped
// with transparent huge pages where the system allows them (madvise), so that filling
// them costs one page fault per 2 MB instead of one per 4 kB, and never given back.
// Thread-safe: every call takes one lock.
#ifndef OVSIFT_GENERAL_HUGEMEM_H
#define OVSIFT_GENERAL_HUGEMEM_H

#include <cstddef>

// `bytes` of memory aligned on 64 bytes, zero-filled (fresh pages) and never freed.
// Requests of a block's size or more get a mapping of their own. Returns null when
// the system refuses the memory.
void *HugeAlloc(size_t bytes);

// Whether `p` points into memory that HugeAlloc gave (which free() must never see).
bool InHugeMemory(const void *p);

// Gives the whole pages within [p, p + bytes) of memory that HugeAlloc gave back to
// the system: memory no longer used (its addresses stay mapped, and read as zeros).
void HugeRelease(void *p, size_t bytes);

#endif
