// System helpers of the shared library: fatal exit, file listing, stack limit,
// aligned allocation.
#ifndef OVSIFT_GENERAL_SYSTEM_H
#define OVSIFT_GENERAL_SYSTEM_H

#include <cstddef>

// Writes "<message>\n" on standard error and ends the process with status 1.
[[noreturn]] void Fatal(const char *message);

// Allocates `size` bytes aligned on 64 bytes, released with free(). On failure ends
// the process through Fatal.
void *AlignedMallocOnPageSize(size_t size);

// Lists the names that the file-name pattern `pattern` names, the way `ls -1`
// prints them: the pattern's shell-style wildcards (* ? [...]) are expanded by the
// C library (no shell ever sees the pattern, so blanks, quotes, ';' or "$(...)" only
// name files); matching non-directories come first, as matched, then every matching
// directory contributes its entries, as bare names, sorted, hidden ones omitted.
// Directory headings and separating empty lines of ls are not listed. A name is one
// entry even when it holds a line feed. Sorting follows the current locale's
// collation (byte order in the "C" locale).
// Returns the number of names and stores in *names a newly allocated array of that
// many newly allocated texts followed by a null slot (release it with
// FreeListedFiles). No match, or a pattern that cannot be expanded, gives 0.
size_t ListFiles(const char *pattern, char ***names);

// Releases an array returned by ListFiles (null is accepted).
void FreeListedFiles(char **names);

// Number of names ListFiles lists for `pattern` (0 when it matches nothing).
int GetListOfFiles(const char *pattern);

// Not implemented: writes "GetExePath not implemented yet >%s<\n" with `path` on
// standard error and returns.
void GetExePath(const char *path);

// Raises the soft stack-size limit of the process to `kilobytes` KiB (the size in
// bytes is computed in 32-bit signed arithmetic, wrapping as such); never lowers it
// and leaves the hard limit unchanged. When the limit cannot be raised, prints
// "Error, unable to set the stacksize limit to %d, do it and re run\n" with the
// size in bytes and ends the process with status 1.
void SetStackSize(int kilobytes);

#endif
