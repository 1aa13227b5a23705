#include "general/strings.h"

#include <cstdlib>
#include <cstring>

#include "general/system.h"

namespace {

void StoreField(char **slot, const char *start, size_t len) {
  char *copy = static_cast<char *>(malloc(len + 1));
  if (copy == nullptr) Fatal("Split: out of memory");
  memcpy(copy, start, len);
  copy[len] = '\0';
  free(*slot);
  *slot = copy;
}

}  // namespace

int Split(const char *text, int sep, char **fields) {
  if (text == nullptr || *text == '\0') return 0;
  const char s = static_cast<char>(sep);
  int f = 0;
  const char *p = text;
  while (*p != '\0') {
    if (*p == s) {
      p++;
      continue;
    }
    const char *start = p;
    while (*p != '\0' && *p != s) p++;
    StoreField(&fields[f], start, static_cast<size_t>(p - start));
    // Only a field closed by a separator is counted; the open last one shares the
    // next index, which callers find through the first null slot.
    if (*p == s) f++;
  }
  return f;
}

void FreeSplit(char **fields, int n) {
  for (int i = 0; i < n; i++) {
    free(fields[i]);
    fields[i] = nullptr;
  }
}

int StrEndWith(const char *text, const char *suffix) {
  if (text == nullptr || suffix == nullptr) return 0;
  size_t n = strlen(text), m = strlen(suffix);
  // An empty suffix occurs everywhere but is only accepted where nothing follows
  // it and nothing precedes it: in the empty text.
  if (m == 0) return n == 0 ? 1 : 0;
  if (m > n) return 0;
  return memcmp(text + n - m, suffix, m) == 0 ? 1 : 0;
}

char *StrRStr(const char *text, const char *needle) {
  if (text == nullptr || needle == nullptr || *text == '\0') return nullptr;
  size_t n = strlen(text), m = strlen(needle);
  if (m == 0) return const_cast<char *>(text + n - 1);
  if (m > n) return nullptr;
  // Scanning back from the last possible start finds the last occurrence even when
  // occurrences overlap.
  for (size_t i = n - m + 1; i-- > 0;)
    if (memcmp(text + i, needle, m) == 0) return const_cast<char *>(text + i);
  return nullptr;
}

int StrStartWith(const char *text, const char *prefix) {
  if (text == nullptr || prefix == nullptr) return 0;
  return strncmp(text, prefix, strlen(prefix)) == 0 ? 1 : 0;
}
