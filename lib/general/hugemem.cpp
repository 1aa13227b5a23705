#include "general/hugemem.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace {

const size_t kBlock = 64u << 20;
const size_t kHuge = 2u << 20;  // the size of a transparent huge page on x86-64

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

// A mapping of `bytes` starting on a huge-page boundary, with huge pages asked for.
char *Map(size_t bytes, hugemem_t &m) {
  const size_t len = bytes + kHuge;
  void *p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = (raw + kHuge - 1) & ~(kHuge - 1);
  // Where the system does not offer huge pages, the mapping works as it is.
  madvise(reinterpret_cast<void *>(start), bytes, MADV_HUGEPAGE);
  m.maps.push_back({raw, raw + len});
  return reinterpret_cast<char *>(start);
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
