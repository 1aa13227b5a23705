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

// Memory of its own for one array that grows to many megabytes by doubling (a table
// of names, the lines of a load): a mapping with huge pages asked for, its pages
// zero-filled when first touched. Growing moves the mapping's pages (mremap) to a
// larger one instead of copying them, so that no byte is written twice and no page
// is touched twice; the part beyond the old size reads as zeros. Sizes are rounded up
// to whole pages; a mapping of 2 MB or more starts on a huge-page boundary. Each
// returns null when the system refuses the memory (HugeGrow leaves the old mapping
// as it was).
void *HugeMap(size_t bytes);
void *HugeGrow(void *p, size_t oldbytes, size_t newbytes);
void HugeUnmap(void *p, size_t bytes);

#endif
