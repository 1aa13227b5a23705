// Temporary files that must never outlive the run: output files written under a
// temporary name before their rename, and copies of inputs that can be read only
// once. Every temporary is recorded in a registry that an exit handler (atexit) and
// handlers of SIGINT, SIGTERM and SIGHUP empty by removing the files; the signal
// handlers then restore the default action and raise the signal again, so that the
// exit status still shows it. The registry is read by the handlers without locks or
// allocation (async-signal-safe); only the process that created a file removes it
// (a forked child between fork and exec never does).
#ifndef OVSIFT_GENERAL_TEMPFILES_H
#define OVSIFT_GENERAL_TEMPFILES_H

#include <string>

// Installs the handlers (once; later calls do nothing) and ignores SIGXFSZ, so that
// a file-size limit shows up as a write error (EFBIG) instead of killing the run.
void InstallCleanupHandlers();

// Creates an empty file "<folder>/<stem>.ovsift-tmp-<pid>-<random>" with O_EXCL
// (`folder` empty: the current folder; `stem` cut to 100 bytes) and the given mode
// (less the umask), records it for removal and stores its path in *path. Returns
// the open file descriptor (close-on-exec), or -1 with errno set and nothing
// recorded. Installs the handlers first.
int CreateTempFile(const std::string &folder, const std::string &stem, int mode, std::string *path);

// Creates the empty file `path` itself with O_EXCL and the given mode (less the
// umask), for a temporary file whose name the caller chooses, and records it for
// removal as CreateTempFile does; the cleanup signals are held off between the
// creation and the record. Returns the open file descriptor (close-on-exec), or -1
// with errno set and nothing recorded. Installs the handlers first.
int CreateNamedTempFile(const std::string &path, int mode);

// Removes a recorded temporary file and forgets it.
void RemoveTempFile(const std::string &path);

// Forgets a recorded temporary file without removing it (after it was renamed).
void ForgetTempFile(const std::string &path);

// Removes every recorded temporary file (what the exit handler does). For tests.
void RemoveAllTempFiles();

// The folder part of a file name, as a prefix to build names in the same folder:
// "" for "name", "dir" for "dir/name", "/" for "/name".
std::string FolderOf(const std::string &name);

#endif
