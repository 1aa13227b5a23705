#include "readnames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>


#include "general/system.h"

namespace {

// Lengths below this are held in the slot; a longer name's length comes from the
// offsets.
const uint64_t kLongName = (1u << 24) - 1;

inline bool NameIs(const readnames_t &t, const nameslot_t &s, uint32_t hash, const char *name, size_t len) {
  if (s.hash != hash) return false;
  uint64_t stored = s.at & kLongName;
  const uint64_t at = s.at >> 24;
  if (stored == kLongName) {
    const uint32_t n = s.num - 1;
    const uint64_t next = n + 1 < t.starts.size() ? t.starts[n + 1] : t.bytes.size();
    stored = next - at - 1;
  }
  return stored == len && memcmp(t.bytes.data() + at, name, len) == 0;
}

// The slot of `name`: the one holding it, or the empty one where it belongs.
inline size_t SlotOf(const readnames_t &t, uint32_t hash, const char *name, size_t len) {
  const size_t mask = t.slots.size() - 1;
  size_t i = hash & mask;
  while (t.slots[i].num != 0 && !NameIs(t, t.slots[i], hash, name, len)) i = (i + 1) & mask;
  return i;
}

// Doubles the table (kept at most half full, so that a search ends soon). The slots
// carry their hashes: no name is read again.
void Grow(readnames_t *t) {
  std::vector<nameslot_t> old;
  old.swap(t->slots);
  t->slots.assign(old.empty() ? 64 : old.size() * 2, nameslot_t{0, 0, 0});
  const size_t mask = t->slots.size() - 1;
  for (const nameslot_t &s : old) {
    if (s.num == 0) continue;
    size_t i = s.hash & mask;
    while (t->slots[i].num != 0) i = (i + 1) & mask;
    t->slots[i] = s;
  }
}

}  // namespace

// The bytes eight at a time, each word mixed in by a multiplication, the length
// first; a final mix spreads every bit over the low ones, which pick the slot.
uint32_t ReadNameHash(const char *name, size_t len) {
  uint64_t h = (len + 1) * 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t w;
    memcpy(&w, name + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  if (i < len) {
    uint64_t w = 0;
    memcpy(&w, name + i, len - i);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

void ReadNamePrefetchText(const readnames_t &t, uint32_t hash) {
  if (t.slots.empty()) return;
  const nameslot_t &s = t.slots[hash & (t.slots.size() - 1)];
  if (s.num != 0 && s.hash == hash) __builtin_prefetch(t.bytes.data() + (s.at >> 24));
}

int32_t AddReadName(readnames_t *t, const char *name, size_t len, bool *added) {
  if ((t->starts.size() + 1) * 2 > t->slots.size()) Grow(t);
  const uint32_t hash = ReadNameHash(name, len);
  const size_t i = SlotOf(*t, hash, name, len);
  if (t->slots[i].num != 0) {
    if (added != nullptr) *added = false;
    return static_cast<int32_t>(t->slots[i].num - 1);
  }
  if (t->starts.size() >= kMaxReadNames) {
    fprintf(stderr, "AddReadName/FATAL error: more than %u read names\n", kMaxReadNames);
    ExitProcess(1);
  }
  const uint32_t n = static_cast<uint32_t>(t->starts.size());
  const uint64_t at = t->bytes.size();
  t->starts.push_back(at);
  t->bytes.append(name, len);
  t->bytes.push_back('\0');
  t->slots[i] = {at << 24 | std::min<uint64_t>(len, kLongName), n + 1, hash};
  if (added != nullptr) *added = true;
  return static_cast<int32_t>(n);
}

int32_t FindReadNameHashed(const readnames_t &t, uint32_t hash, const char *name, size_t len) {
  if (t.slots.empty()) return -1;
  return static_cast<int32_t>(t.slots[SlotOf(t, hash, name, len)].num) - 1;
}

int32_t FindReadName(const readnames_t &t, const char *name, size_t len) {
  return FindReadNameHashed(t, ReadNameHash(name, len), name, len);
}

const char *ReadName(const readnames_t &t, int32_t n, size_t *len) {
  const uint32_t k = static_cast<uint32_t>(n);
  const uint64_t at = t.starts[k];
  const uint64_t next = k + 1 < t.starts.size() ? t.starts[k + 1] : t.bytes.size();
  *len = static_cast<size_t>(next - at - 1);
  return t.bytes.data() + at;
}
