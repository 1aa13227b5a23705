/*
 * Stamps log messages with the local time and keeps a running maximum of the process's peak
 * memory, read from the kernel's status text.
 */
#include "general/runlog.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "general/system.h"

char *GetTime(void) {
  char stamp[1000];
  memset(stamp, 0, sizeof stamp);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d:%02d:%02d", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // The buffer dies with this call, so a heap copy is returned.
  char *copy = strdup(stamp);
  if (copy == nullptr) OutOfMemory("a time stamp");
  return copy;
}

void Date(const char *message) {
  char *stamp = GetTime();
  fprintf(stderr, "DATE %s: %s\n", message, stamp);
  fflush(stderr);
  free(stamp);
}

void InitMaxMemUsageFrom(const char *path, uint64_t *peak_kb) {
  FILE *f = fopen(path, "r");
  if (f == nullptr) {
    fprintf(stderr, "Warning: unable to get memory usage for pid: %d", (int)getpid());
    return;
  }
  char line[4096];
  while (fgets(line, sizeof line, f) != nullptr) {
    if (strstr(line, "VmPeak") == nullptr) continue;
    unsigned long long kb;
    // "%*s" skips the label: "VmPeak: 20480 kB" yields 20480, stored only when *peak_kb is
    // smaller, so repeated calls keep the maximum.
    if (sscanf(line, "%*s %llu", &kb) == 1 && kb > *peak_kb) *peak_kb = kb;
    // The first matching line ends the search, even if no number was parsed from it.
    break;
  }
  fclose(f);
}

void InitMaxMemUsage(uint64_t *peak_kb) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)getpid());
  InitMaxMemUsageFrom(path, peak_kb);
}
