#include "readnames.h"

#include <cstdio>
#include <cstring>

#include "general/system.h"

namespace {

// What the arena holds before each name.
struct nameheader_t {
  uint32_t num;   // the name's number
  uint32_t len;   // its length
  uint32_t hash;  // ReadNameHash
};

inline nameheader_t HeaderAt(const readnames_t &t, uint64_t at) {
  nameheader_t h;
  memcpy(&h, t.bytes.data() + at - sizeof h, sizeof h);
  return h;
}

// The 24 bits of a name's hash that its slot keeps, so that a search passes over the
// slots of other names without reading their names.
inline uint64_t Tag(uint32_t hash) { return hash >> 8; }

// The number of the name in `slot` when it is `name`, else -1.
inline int32_t NumberIf(const readnames_t &t, uint64_t slot, uint32_t hash, const char *name, size_t len) {
  if ((slot & 0xFFFFFF) != Tag(hash)) return -1;
  const uint64_t at = slot >> 24;
  const nameheader_t h = HeaderAt(t, at);
  if (h.hash != hash || h.len != len || !SameName(t.bytes.data() + at, name, len)) return -1;
  return static_cast<int32_t>(h.num);
}

// The slot of `name`: the one holding it (its number in *num), or the empty one where
// it belongs (*num = -1).
inline size_t SlotOf(const readnames_t &t, uint32_t hash, const char *name, size_t len, int32_t *num) {
  const size_t mask = t.slots.size() - 1;
  size_t i = hash & mask;
  *num = -1;
  while (t.slots[i] != 0 && (*num = NumberIf(t, t.slots[i], hash, name, len)) < 0) i = (i + 1) & mask;
  return i;
}

// Doubles the table (kept at most half full, so that a search ends soon), from the
// hashes in the names' headers, in the arena's order.
void Grow(readnames_t *t) {
  const size_t n = t->slots.empty() ? 64 : t->slots.size() * 2;
  // Every slot empty, in the same memory grown: the old table's pages serve again.
  t->slots.clear();
  t->slots.resize(n);
  const size_t mask = t->slots.size() - 1;
  for (uint64_t at : t->starts) {
    const nameheader_t h = HeaderAt(*t, at);
    size_t i = h.hash & mask;
    while (t->slots[i] != 0) i = (i + 1) & mask;
    t->slots[i] = at << 24 | Tag(h.hash);
  }
}

}  // namespace

// The bytes eight at a time, each word mixed in by a multiplication, the length
// first; the last bytes as one word of fixed-size loads (the last eight, overlapping
// the word before; or two overlapping halves; or the first, middle and last byte of a
// name of one to three), so that no copy of variable size is made for a name. A final
// mix spreads every bit over the low ones, which pick the slot.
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
    uint64_t w;
    if (len >= 8) {
      memcpy(&w, name + len - 8, 8);
    } else if (len >= 4) {
      uint32_t a, b;
      memcpy(&a, name, 4);
      memcpy(&b, name + len - 4, 4);
      w = static_cast<uint64_t>(a) | static_cast<uint64_t>(b) << 32;
    } else {
      w = static_cast<uint64_t>(static_cast<unsigned char>(name[0])) |
          static_cast<uint64_t>(static_cast<unsigned char>(name[len / 2])) << 8 |
          static_cast<uint64_t>(static_cast<unsigned char>(name[len - 1])) << 16;
    }
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

void ReadNamePrefetchText(const readnames_t &t, uint32_t hash) {
  if (t.slots.empty()) return;
  const uint64_t s = t.slots[hash & (t.slots.size() - 1)];
  if (s != 0 && (s & 0xFFFFFF) == Tag(hash)) __builtin_prefetch(t.bytes.data() + (s >> 24) - sizeof(nameheader_t));
}

int32_t AddReadName(readnames_t *t, const char *name, size_t len, bool *added) {
  return AddReadNameHashed(t, ReadNameHash(name, len), name, len, added);
}

int32_t AddReadNameHashed(readnames_t *t, uint32_t hash, const char *name, size_t len, bool *added) {
  if ((t->starts.size() + 1) * 2 > t->slots.size()) Grow(t);
  int32_t num;
  const size_t i = SlotOf(*t, hash, name, len, &num);
  if (num >= 0) {
    if (added != nullptr) *added = false;
    return num;
  }
  if (t->starts.size() >= kMaxReadNames) {
    fprintf(stderr, "AddReadName/FATAL error: more than %u read names\n", kMaxReadNames);
    ExitProcess(1);
  }
  if (len >= UINT32_MAX) {
    fprintf(stderr, "AddReadName/FATAL error: a read name of %zu bytes\n", len);
    ExitProcess(1);
  }
  const uint32_t n = static_cast<uint32_t>(t->starts.size());
  const nameheader_t h = {n, static_cast<uint32_t>(len), hash};
  t->bytes.append(reinterpret_cast<const char *>(&h), sizeof h);
  const uint64_t at = t->bytes.size();
  t->starts.push_back(at);
  t->bytes.append(name, len);
  t->bytes.push_back('\0');
  t->slots[i] = at << 24 | Tag(hash);
  if (added != nullptr) *added = true;
  return static_cast<int32_t>(n);
}

int32_t FindReadNameHashed(const readnames_t &t, uint32_t hash, const char *name, size_t len) {
  if (t.slots.empty()) return -1;
  int32_t num;
  SlotOf(t, hash, name, len, &num);
  return num;
}

int32_t FindReadName(const readnames_t &t, const char *name, size_t len) {
  return FindReadNameHashed(t, ReadNameHash(name, len), name, len);
}

const char *ReadName(const readnames_t &t, int32_t n, size_t *len) {
  const uint32_t k = static_cast<uint32_t>(n);
  const uint64_t at = t.starts[k];
  *len = HeaderAt(t, at).len;
  return t.bytes.data() + at;
}
