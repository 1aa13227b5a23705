#include "readnames.h"

#include <cstdio>
#include <cstring>

#include <uthash.h>

#include "general/system.h"

namespace {

// uthash's string hash (Bob Jenkins'), the one the parameter store's table uses.
inline uint32_t HashName(const char *name, size_t len) {
  unsigned hashv;
  HASH_JEN(name, len, hashv);
  return hashv;
}

inline bool NameIs(const readnames_t &t, uint32_t n, const char *name, size_t len) {
  const uint64_t at = t.starts[n];
  const uint64_t next = n + 1 < t.starts.size() ? t.starts[n + 1] : t.bytes.size();
  return next - at - 1 == len && memcmp(t.bytes.data() + at, name, len) == 0;
}

// The slot of `name`: the one holding it, or the empty one where it belongs.
inline size_t SlotOf(const readnames_t &t, const char *name, size_t len) {
  const size_t mask = t.slots.size() - 1;
  size_t i = HashName(name, len) & mask;
  while (t.slots[i] != 0 && !NameIs(t, t.slots[i] - 1, name, len)) i = (i + 1) & mask;
  return i;
}

// Doubles the table (kept at most half full, so that a search ends soon).
void Grow(readnames_t *t) {
  std::vector<uint32_t> old;
  old.swap(t->slots);
  t->slots.assign(old.empty() ? 64 : old.size() * 2, 0);
  const size_t mask = t->slots.size() - 1;
  for (uint32_t s : old) {
    if (s == 0) continue;
    size_t len;
    const char *name = ReadName(*t, static_cast<int32_t>(s - 1), &len);
    size_t i = HashName(name, len) & mask;
    while (t->slots[i] != 0) i = (i + 1) & mask;
    t->slots[i] = s;
  }
}

}  // namespace

int32_t AddReadName(readnames_t *t, const char *name, size_t len, bool *added) {
  if ((t->starts.size() + 1) * 2 > t->slots.size()) Grow(t);
  const size_t i = SlotOf(*t, name, len);
  if (t->slots[i] != 0) {
    if (added != nullptr) *added = false;
    return static_cast<int32_t>(t->slots[i] - 1);
  }
  if (t->starts.size() >= kMaxReadNames) {
    fprintf(stderr, "AddReadName/FATAL error: more than %u read names\n", kMaxReadNames);
    ExitProcess(1);
  }
  const uint32_t n = static_cast<uint32_t>(t->starts.size());
  t->starts.push_back(t->bytes.size());
  t->bytes.append(name, len);
  t->bytes.push_back('\0');
  t->slots[i] = n + 1;
  if (added != nullptr) *added = true;
  return static_cast<int32_t>(n);
}

int32_t FindReadName(const readnames_t &t, const char *name, size_t len) {
  if (t.slots.empty()) return -1;
  const size_t i = SlotOf(t, name, len);
  return t.slots[i] != 0 ? static_cast<int32_t>(t.slots[i] - 1) : -1;
}

const char *ReadName(const readnames_t &t, int32_t n, size_t *len) {
  const uint32_t k = static_cast<uint32_t>(n);
  const uint64_t at = t.starts[k];
  const uint64_t next = k + 1 < t.starts.size() ? t.starts[k + 1] : t.bytes.size();
  *len = static_cast<size_t>(next - at - 1);
  return t.bytes.data() + at;
}
