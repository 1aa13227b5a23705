/*
 * Maps a file's leading bytes to a format code, and a format code to the command line that reads
 * or writes that format. The code indexes the constant tables directly, so their rows must stay in
 * the order of the COMP_ enum. Decompressors are picked by searching PATH and remembered under a
 * lock; compressors are fixed, one per format.
 */
#include "general/compression.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

struct magic_t {
  int kind;
  size_t len;
  unsigned char bytes[kMagicBytes];
};

// No entry is a prefix of another, so their order does not affect the result.
const magic_t kMagics[] = {
    {COMP_GZIP, 2, {0x1f, 0x8b}},
    {COMP_BZIP2, 3, {'B', 'Z', 'h'}},
    {COMP_XZ, 6, {0xfd, '7', 'z', 'X', 'Z', 0x00}},
    {COMP_ZSTD, 4, {0x28, 0xb5, 0x2f, 0xfd}},
};

// Decompressors by format, fastest first. All of them decompress every member of a
// multi-member gzip file (bgzip output) and exit non-zero on a damaged or truncated
// archive.
const compprogram_t kGzipReaders[] = {
    {{"igzip", "-dc", nullptr}, "igzip -dc"},
    {{"pigz", "-dc", nullptr}, "pigz -dc"},
    {{"gzip", "-dc", nullptr}, "gzip -dc"},
};
const compprogram_t kBzip2Readers[] = {
    {{"lbzip2", "-dc", nullptr}, "lbzip2 -dc"},
    {{"bzip2", "-dc", nullptr}, "bzip2 -dc"},
};
// xz decompresses in threads when the archive has several blocks (as xz -T writes
// them); on one block it runs as before.
const compprogram_t kXzReaders[] = {
    {{"xz", "-T0", "-dc", nullptr}, "xz -T0 -dc"},
};
const compprogram_t kZstdReaders[] = {
    {{"zstd", "-dc", nullptr}, "zstd -dc"},
};

struct family_t {
  const compprogram_t *programs;
  size_t count;
};
// The counts of 1 are written by hand: a program added to the xz or zstd list is ignored until its
// count changes.
const family_t kReaders[5] = {
    {nullptr, 0},
    {kGzipReaders, sizeof kGzipReaders / sizeof kGzipReaders[0]},
    {kBzip2Readers, sizeof kBzip2Readers / sizeof kBzip2Readers[0]},
    {kXzReaders, 1},
    {kZstdReaders, 1},
};

const compprogram_t kWriters[5] = {
    {{nullptr}, ""},
    {{"gzip", "-c", nullptr}, "gzip -c"},
    {{"bzip2", "-c", nullptr}, "bzip2 -c"},
    {{"xz", "-c", nullptr}, "xz -c"},
    {{"zstd", "-q", "-c", nullptr}, "zstd -q -c"},
};

std::mutex g_choice_lock;
const compprogram_t *g_chosen[5];  // by format, once PATH was searched

}  // namespace

int CompressionOfBytes(const unsigned char *head, size_t n) {
  for (const magic_t &m : kMagics)
    if (n >= m.len && memcmp(head, m.bytes, m.len) == 0) return m.kind;
  return COMP_PLAIN;
}

bool ProgramOnPath(const char *program) {
  const char *path = getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t at = 0;
  for (;;) {
    size_t colon = dirs.find(':', at);
    std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    // An empty entry means the current directory: "/bin::/usr/bin" tries /bin, then ".", then
    // /usr/bin.
    if (dir.empty()) dir = ".";
    std::string full = dir + "/" + program;
    if (access(full.c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) return false;
    at = colon + 1;
  }
}

void ForgetDecompressorChoices() {
  std::lock_guard<std::mutex> guard(g_choice_lock);
  // Pointers handed out earlier stay valid, since they point into the constant tables.
  for (const compprogram_t *&c : g_chosen) c = nullptr;
}

const compprogram_t *ChooseDecompressor(int kind) {
  if (kind <= COMP_PLAIN || kind > COMP_ZSTD) return nullptr;
  std::lock_guard<std::mutex> guard(g_choice_lock);
  if (g_chosen[kind] == nullptr) {
    const family_t &f = kReaders[kind];
    // Preset to the last program, so the slot is filled even when the search finds none, and PATH
    // is not searched again.
    g_chosen[kind] = &f.programs[f.count - 1];
    for (size_t i = 0; i < f.count; i++) {
      if (ProgramOnPath(f.programs[i].argv[0])) {
        g_chosen[kind] = &f.programs[i];
        break;
      }
    }
  }
  return g_chosen[kind];
}

const compprogram_t *ChooseCompressor(int kind) {
  if (kind <= COMP_PLAIN || kind > COMP_ZSTD) return nullptr;
  return &kWriters[kind];
}
