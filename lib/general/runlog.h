// Progress log and peak memory of the run.
#ifndef OVSIFT_GENERAL_RUNLOG_H
#define OVSIFT_GENERAL_RUNLOG_H

#include <cstdint>

// Current local time as "YYYYMMDD hh:mm:ss", newly allocated; the caller frees it.
char *GetTime(void);

// Writes "DATE <message>: <time stamp>\n" on standard error and flushes it.
void Date(const char *message);

// Raises *peak_kb to the process's peak virtual memory size (VmPeak of
// /proc/<pid>/status, in kB) when that is larger. When the status file cannot be
// opened, prints a warning without line end and leaves the figure unchanged.
void InitMaxMemUsage(uint64_t *peak_kb);

// The same, reading the status text from `path` (for tests).
void InitMaxMemUsageFrom(const char *path, uint64_t *peak_kb);

#endif
