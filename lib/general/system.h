// System helpers of the shared library: the process's deliberate end, fatal exit,
// out-of-memory exit, file listing, stack limit, aligned allocation.
#ifndef OVSIFT_GENERAL_SYSTEM_H
#define OVSIFT_GENERAL_SYSTEM_H

#include <cstddef>

// Every deliberate end of the process on a failure goes through ExitProcess, so that
// a test harness can take control back where the program would end.
//
// An exit hook is called by ExitProcess with the status before the process ends. A
// hook that returns lets the process end; a hook may instead throw an exception to
// give control back to a caller up the stack (what the caller does then with the
// resources of the interrupted call is its own business). No hook is installed
// unless a harness sets one.
typedef void (*exithook_t)(int status);

// Installs `hook` (null removes it); returns the previous hook.
exithook_t SetExitHook(exithook_t hook);

// Calls the exit hook, if any, then ends the process with `status` through exit(),
// which flushes the open streams. Safe from any thread: the first thread to call it
// ends the process, and a second one waits for that end.
[[noreturn]] void ExitProcess(int status);

// Exit status of an allocation failure.
const int kOutOfMemoryStatus = 255;

// Writes "ovsift/FATAL error: out of memory while allocating <what>\n" on standard
// error, without allocating anything, and ends the process through ExitProcess
// with status 255. `what` names the data (e.g. "an overlap list").
[[noreturn]] void OutOfMemory(const char *what);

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

// Processors this process may run on: the online processors, fewer when its CPU
// affinity allows fewer (a batch job's share of a node, taskset), as nproc counts
// them. At least 1.
int UsableProcessors();

#endif
