// Read names as text, for overlaps that name reads by name (PAF): each name stored
// once, numbered in the order it was first added. One arena holds every name, after
// a header with its number, length and hash; an open-addressing table of 8-byte
// slots, each the name's place in the arena and 24 bits of its hash, finds a name.
// A search reads one slot a probe and the arena once, for the name it finds; a
// scanner that knows its names ahead asks for both early (ReadNamePrefetch). A read
// costs its name's bytes plus 13, 8 bytes of offset and 16 to 32 bytes of table.
#ifndef OVSIFT_READNAMES_H
#define OVSIFT_READNAMES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "general/hugevector.h"

// Each array in memory that grows without copying (a FASTA of millions of reads
// makes them tens of megabytes).
struct readnames_t {
  hugevector_t<char> bytes;       // per name: its header, the name, a zero byte; by number
  hugevector_t<uint64_t> starts;  // number -> offset of its name in bytes
  hugevector_t<uint64_t> slots;   // offset of a name << 24 | 24 bits of its hash; 0: empty
};

// Whether the `len` bytes at `a` and at `b` (sizeof(W) <= len <= 2 sizeof(W)) are the
// same: the first and the last word of each, which overlap.
template <class W>
inline bool SameWords(const char *a, const char *b, size_t len) {
  W x, y, u, v;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  memcpy(&u, a + len - sizeof u, sizeof u);
  memcpy(&v, b + len - sizeof v, sizeof v);
  return ((x ^ y) | (u ^ v)) == 0;
}

// Whether the `len` bytes at `a` and at `b` are the same: a read name (a few to a few
// tens of bytes) compared by word loads, without a call.
inline bool SameName(const char *a, const char *b, size_t len) {
  if (len > 16) return memcmp(a, b, len) == 0;
  if (len >= 8) return SameWords<uint64_t>(a, b, len);
  if (len >= 4) return SameWords<uint32_t>(a, b, len);
  for (size_t i = 0; i < len; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// Longest read number plus one that the table hands out.
const uint32_t kMaxReadNames = INT32_MAX;

// The number of `name` (`len` bytes, any bytes); a name not yet in the
// table is added with the next number, and *added (when given) says so. Ends the
// process with status 1 when the table holds kMaxReadNames names already, or for a
// name of 4 GB or more.
int32_t AddReadName(readnames_t *t, const char *name, size_t len, bool *added = nullptr);
// AddReadName with the name's hash (ReadNameHash) already made, for a scanner that
// asks for the name's slot ahead (ReadNamePrefetch).
int32_t AddReadNameHashed(readnames_t *t, uint32_t hash, const char *name, size_t len, bool *added = nullptr);

// The number of `name`, -1 when the table does not hold it. Safe to call from many
// threads while no thread adds.
int32_t FindReadName(const readnames_t &t, const char *name, size_t len);

// A search in steps, for a scanner that holds several names before it needs their
// numbers: the hash of a name; a request for the slot where its search starts, then
// (once that slot has had time to arrive) for the arena bytes of the name it holds;
// and the search itself, FindReadName with the hash already made. The requests only
// warm the cache: they change nothing and may be left out.
uint32_t ReadNameHash(const char *name, size_t len);
inline void ReadNamePrefetch(const readnames_t &t, uint32_t hash) {
  if (!t.slots.empty()) __builtin_prefetch(&t.slots[hash & (t.slots.size() - 1)]);
}
void ReadNamePrefetchText(const readnames_t &t, uint32_t hash);
int32_t FindReadNameHashed(const readnames_t &t, uint32_t hash, const char *name, size_t len);

// The name numbered `n` (< ReadNameCount), followed by a zero byte; its length in
// *len.
const char *ReadName(const readnames_t &t, int32_t n, size_t *len);

inline uint32_t ReadNameCount(const readnames_t &t) {
  return static_cast<uint32_t>(t.starts.size());
}

#endif
