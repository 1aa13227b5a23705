// Read names as text, for overlaps that name reads by name (PAF): each name stored
// once, numbered in the order it was first added. One arena holds every name's
// bytes; an open-addressing table of read numbers finds a name. A read costs its
// name's bytes plus one, 8 bytes of offset and 8 to 16 bytes of table.
#ifndef OVSIFT_READNAMES_H
#define OVSIFT_READNAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct readnames_t {
  std::string bytes;              // every name followed by a zero byte, by number
  std::vector<uint64_t> starts;   // number -> offset of its name in bytes
  std::vector<uint32_t> slots;    // number + 1 of the name hashed there; 0: empty
};

// Longest read number plus one that the table hands out.
const uint32_t kMaxReadNames = INT32_MAX;

// The number of `name` (`len` bytes, any bytes); a name not yet in the
// table is added with the next number, and *added (when given) says so. Ends the
// process with status 1 when the table holds kMaxReadNames names already.
int32_t AddReadName(readnames_t *t, const char *name, size_t len, bool *added = nullptr);

// The number of `name`, -1 when the table does not hold it. Safe to call from many
// threads while no thread adds.
int32_t FindReadName(const readnames_t &t, const char *name, size_t len);

// The name numbered `n` (< ReadNameCount), followed by a zero byte; its length in
// *len.
const char *ReadName(const readnames_t &t, int32_t n, size_t *len);

inline uint32_t ReadNameCount(const readnames_t &t) {
  return static_cast<uint32_t>(t.starts.size());
}

#endif
