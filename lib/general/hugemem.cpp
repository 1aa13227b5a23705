#include "general/hugemem.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace {

const size_t kBlock = 64u << 20;
const size_t kHuge = 2u << 20;  // the size of a transparent huge page on x86-64
const size_t kPage = 4096;

struct mapping_t {
  uintptr_t start, end;
};

struct hugemem_t {
  std::mutex mu;
  char *at = nullptr;  // the free part of the current block
  size_t left = 0;
  std::vector<mapping_t> maps;
};

// Made once and never destroyed: its memory lives to the end of the process.
hugemem_t &Mem() {
  static hugemem_t *m = new hugemem_t;
  return *m;
}

size_t WholePages(size_t bytes) { return bytes == 0 ? kPage : (bytes + kPage - 1) & ~(kPage - 1); }

// A range of `bytes` (whole pages) mapped with `prot`, on a huge-page boundary when it
// spans one or more: mapped a huge page larger, then trimmed at both ends.
char *MapRange(size_t bytes, int prot) {
  const size_t slack = bytes >= kHuge ? kHuge : 0;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (prot == PROT_NONE ? MAP_NORESERVE : 0);
  void *p = mmap(nullptr, bytes + slack, prot, flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = slack != 0 ? (raw + kHuge - 1) & ~(kHuge - 1) : raw;
  if (start > raw) munmap(p, start - raw);
  if (raw + slack > start) munmap(reinterpret_cast<void *>(start + bytes), raw + slack - start);
  return reinterpret_cast<char *>(start);
}

// A mapping of its own for `bytes` (HugeMap), kept in `m`'s list.
char *Map(size_t bytes, hugemem_t &m) {
  char *p = static_cast<char *>(HugeMap(bytes));
  if (p == nullptr) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  m.maps.push_back({start, start + WholePages(bytes)});
  return p;
}

}  // namespace

void *HugeAlloc(size_t bytes) {
  hugemem_t &m = Mem();
  bytes = (bytes + 63) & ~static_cast<size_t>(63);
  if (bytes == 0) bytes = 64;
  std::lock_guard<std::mutex> lock(m.mu);
  if (bytes >= kBlock / 4) return Map(bytes, m);
  if (bytes > m.left) {
    char *block = Map(kBlock, m);
    if (block == nullptr) return nullptr;
    m.at = block;
    m.left = kBlock;
  }
  void *p = m.at;
  m.at += bytes;
  m.left -= bytes;
  return p;
}

bool InHugeMemory(const void *p) {
  hugemem_t &m = Mem();
  const uintptr_t x = reinterpret_cast<uintptr_t>(p);
  std::lock_guard<std::mutex> lock(m.mu);
  for (const mapping_t &map : m.maps)
    if (x >= map.start && x < map.end) return true;
  return false;
}

void HugeRelease(void *p, size_t bytes) {
  const uintptr_t page = 4096;
  const uintptr_t x = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = (x + page - 1) & ~(page - 1);
  const uintptr_t end = (x + bytes) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

void *HugeMap(size_t bytes) {
  bytes = WholePages(bytes);
  char *p = MapRange(bytes, PROT_READ | PROT_WRITE);
  // Where the system does not offer huge pages, the mapping works as it is.
  if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void *HugeGrow(void *p, size_t oldbytes, size_t newbytes) {
  if (p == nullptr) return HugeMap(newbytes);
  oldbytes = WholePages(oldbytes);
  newbytes = WholePages(newbytes);
  if (newbytes <= oldbytes) return p;
  // The pages move to a range reserved for them (so that it starts on a huge-page
  // boundary), which the move replaces; the new part is fresh memory.
  char *to = MapRange(newbytes, PROT_NONE);
  if (to == nullptr) return nullptr;
  void *q = mremap(p, oldbytes, newbytes, MREMAP_MAYMOVE | MREMAP_FIXED, to);
  if (q == MAP_FAILED) {
    munmap(to, newbytes);
    return nullptr;
  }
  madvise(q, newbytes, MADV_HUGEPAGE);
  return q;
}

void HugeUnmap(void *p, size_t bytes) {
  if (p != nullptr) munmap(p, WholePages(bytes));
}
