#include "general/system.h"

#include <dirent.h>
#include <sched.h>
#include <glob.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
exithook_t g_exit_hook = nullptr;
}  // namespace

exithook_t SetExitHook(exithook_t hook) {
  exithook_t previous = g_exit_hook;
  g_exit_hook = hook;
  return previous;
}

void ExitProcess(int status) {
  // One thread ends the process: exit() is not to be run by two threads at once (two
  // workers may meet a fault together). Another thread that comes here waits for the
  // end; the ending thread itself, should a hook or an exit handler come back here,
  // ends at once with the first status.
  static std::atomic<bool> ending{false};
  static thread_local bool this_thread_ends = false;
  if (ending.exchange(true)) {
    if (this_thread_ends) {
      fflush(stderr);
      _exit(status);
    }
    for (;;) pause();
  }
  this_thread_ends = true;
  if (g_exit_hook != nullptr) {
    try {
      g_exit_hook(status);
    } catch (...) {
      // The hook gives control back to a caller: the process goes on.
      this_thread_ends = false;
      ending = false;
      throw;
    }
  }
  exit(status);
}

void OutOfMemory(const char *what) {
  // No stdio and no heap: the message is built on the stack and written directly.
  char line[512];
  int n = snprintf(line, sizeof line, "ovsift/FATAL error: out of memory while allocating %s\n",
                   what);
  size_t len = n < 0 ? 0 : static_cast<size_t>(n);
  if (len >= sizeof line) {  // a cut message still ends its line
    len = sizeof line - 1;
    line[len - 1] = '\n';
  }
  fflush(stderr);
  for (size_t done = 0; done < len;) {
    ssize_t w = write(2, line + done, len - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ExitProcess(kOutOfMemoryStatus);
}

void Fatal(const char *message) {
  fprintf(stderr, "%s\n", message);
  ExitProcess(1);
}

void *AlignedMallocOnPageSize(size_t size) {
  void *p = nullptr;
  if (posix_memalign(&p, 64, size == 0 ? 64 : size) != 0 || p == nullptr)
    Fatal("Unable to allocate via AlignedMallocOnPageSize\n");
  return p;
}

namespace {

bool CollateLess(const std::string &a, const std::string &b) {
  return strcoll(a.c_str(), b.c_str()) < 0;
}

bool IsDirectory(const char *path) {
  struct stat st;
  // stat, not lstat: like ls, a link named on the command line to a directory is
  // listed as that directory.
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends the visible entries of `dir`, sorted; an unreadable directory adds none.
void AppendDirectoryEntries(const char *dir, std::vector<std::string> *out) {
  DIR *d = opendir(dir);
  if (d == nullptr) return;
  std::vector<std::string> entries;
  for (struct dirent *e = readdir(d); e != nullptr; e = readdir(d))
    if (e->d_name[0] != '.') entries.emplace_back(e->d_name);
  closedir(d);
  std::sort(entries.begin(), entries.end(), CollateLess);
  out->insert(out->end(), entries.begin(), entries.end());
}

}  // namespace

size_t ListFiles(const char *pattern, char ***names) {
  *names = nullptr;
  std::vector<std::string> listed;
  glob_t g;
  memset(&g, 0, sizeof(g));
  // No GLOB_BRACE, GLOB_TILDE or command substitution: the pattern's only magic is
  // the wildcard set of the C library. glob sorts its matches by collation.
  int rc = glob(pattern, 0, nullptr, &g);
  if (rc == GLOB_NOSPACE) OutOfMemory("the file list");
  if (rc == 0) {
    std::vector<const char *> dirs;
    for (size_t i = 0; i < g.gl_pathc; i++) {
      if (IsDirectory(g.gl_pathv[i]))
        dirs.push_back(g.gl_pathv[i]);
      else
        listed.emplace_back(g.gl_pathv[i]);
    }
    for (const char *dir : dirs) AppendDirectoryEntries(dir, &listed);
  }
  globfree(&g);

  char **arr = static_cast<char **>(calloc(listed.size() + 1, sizeof(char *)));
  if (arr == nullptr) OutOfMemory("the file list");
  for (size_t i = 0; i < listed.size(); i++) {
    arr[i] = strdup(listed[i].c_str());
    if (arr[i] == nullptr) OutOfMemory("the file list");
  }
  *names = arr;
  return listed.size();
}

void FreeListedFiles(char **names) {
  if (names == nullptr) return;
  for (char **p = names; *p != nullptr; p++) free(*p);
  free(names);
}

int GetListOfFiles(const char *pattern) {
  char **names = nullptr;
  size_t n = ListFiles(pattern, &names);
  FreeListedFiles(names);
  return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n);
}

void GetExePath(const char *path) {
  fprintf(stderr, "GetExePath not implemented yet >%s<\n", path);
}

void SetStackSize(int kilobytes) {
  // The byte count wraps like a 32-bit signed product; done on unsigned values so
  // that the wrap is defined.
  int32_t size = static_cast<int32_t>(static_cast<uint32_t>(kilobytes) * 1024u);
  // Sign-extended to the limit's unsigned type, as C converts it: an unlimited soft
  // limit (all bits set) is always enough, and a negative size, a huge request, is
  // never already met.
  rlim_t wanted = static_cast<rlim_t>(static_cast<int64_t>(size));
  struct rlimit rl;
  bool ok = getrlimit(RLIMIT_STACK, &rl) == 0;
  if (ok && rl.rlim_cur >= wanted) return;
  if (ok) {
    rl.rlim_cur = wanted;
    ok = setrlimit(RLIMIT_STACK, &rl) == 0;
  }
  if (!ok) {
    fprintf(stderr, "Error, unable to set the stacksize limit to %d, do it and re run\n", size);
    ExitProcess(1);
  }
}

int UsableProcessors() {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 1) online = 1;
  // The affinity mask of a machine with more processors than cpu_set_t holds needs a
  // larger set: grow it until the call takes it.
  for (size_t cpus = CPU_SETSIZE; cpus <= (size_t{1} << 20); cpus *= 2) {
    cpu_set_t *set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      const long allowed = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      return static_cast<int>(std::max(1L, std::min(online, allowed)));
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;
  }
  return static_cast<int>(online);
}
