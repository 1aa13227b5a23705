#include "harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "general/compression.h"
#include "general/system.h"

// Allocation hooks of the sanitizer runtimes (absent from a build without them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void *, size_t),
    void (*free_hook)(const volatile void *)) __attribute__((weak));
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));
extern char **environ;

#ifdef __GLIBC__
// Head of the C library's list of open stdio streams (linked through _chain), taken
// from the C library itself: a program that names _IO_list_all gets a copy of the
// pointer made when it was loaded (a copy relocation), which the library, writing
// its own, never updates.
static FILE **StreamListHead() {
  static FILE **head = [] {
    void *libc = dlopen("libc.so.6", RTLD_NOLOAD | RTLD_LAZY);
    void *sym = libc != nullptr ? dlsym(libc, "_IO_list_all") : nullptr;
    return static_cast<FILE **>(sym);
  }();
  return head;
}
#endif

namespace fuzz {
namespace {

struct exitcaught_t {
  int status;
};

FILE *g_real_stderr = nullptr;
FILE *g_capture = nullptr;  // unbuffered stream on a memory file
int g_capture_fd = -1;
bool g_in_run = false;
bool g_pending = false;  // a caught exit waits for ReleaseAfterExit
const char *g_input_name = nullptr;
long long g_calls = 0;  // calls into the code under test

// Blocks allocated by the thread that runs the call, while it runs: a linear-probing
// set of addresses. A slot is live when it carries the current generation, so that
// emptying the set is one increment. Entries are removed by backward shifting.
const unsigned kSlotBits = 17;
const size_t kSlots = size_t{1} << kSlotBits;
struct slot_t {
  uintptr_t ptr;
  uint32_t gen;
};
slot_t g_slots[kSlots];
uint32_t g_gen = 1;
bool g_overflow = false;
// Every address inserted since the set was emptied, in order, so that the blocks
// left can be found without a walk over all slots.
uintptr_t g_log[kSlots / 2];
size_t g_logged = 0;
__thread bool t_tracking = false;

inline size_t Home(uintptr_t p) {
  return static_cast<size_t>(((p >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}
inline bool Used(size_t i) { return g_slots[i].gen == g_gen; }

bool Contains(uintptr_t p) {
  size_t i = Home(p);
  while (Used(i) && g_slots[i].ptr != p) i = (i + 1) & (kSlots - 1);
  return Used(i);
}

void Insert(uintptr_t p) {
  if (g_logged == kSlots / 2) {
    g_overflow = true;
    return;
  }
  size_t i = Home(p);
  while (Used(i)) {
    if (g_slots[i].ptr == p) return;
    i = (i + 1) & (kSlots - 1);
  }
  g_slots[i] = {p, g_gen};
  g_log[g_logged++] = p;
}

void Remove(uintptr_t p) {
  size_t i = Home(p);
  while (Used(i) && g_slots[i].ptr != p) i = (i + 1) & (kSlots - 1);
  if (!Used(i)) return;
  // Moves back every later entry of the run whose home does not lie after the hole.
  for (size_t j = i;;) {
    j = (j + 1) & (kSlots - 1);
    if (!Used(j)) break;
    size_t k = Home(g_slots[j].ptr);
    bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    g_slots[i] = g_slots[j];
    i = j;
  }
  g_slots[i].gen = 0;
}

void MallocHook(const volatile void *p, size_t) {
  if (t_tracking && p != nullptr) Insert(reinterpret_cast<uintptr_t>(p));
}
void FreeHook(const volatile void *p) {
  if (t_tracking && p != nullptr) Remove(reinterpret_cast<uintptr_t>(p));
}

void ThrowOnExit(int status) {
  if (g_in_run) throw exitcaught_t{status};
}

// Streams open before the call.
std::set<FILE *> g_streams_before;

std::set<FILE *> OpenStreams() {
  std::set<FILE *> s;
#ifdef __GLIBC__
  FILE **head = StreamListHead();
  if (head == nullptr) Fail("the C library's list of open streams is not to be found");
  for (FILE *f = *head; f != nullptr; f = f->_chain) s.insert(f);
#endif
  return s;
}

std::string Captured() {
  std::string text;
  off_t size = lseek(g_capture_fd, 0, SEEK_END);
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    ssize_t got = pread(g_capture_fd, &text[0], text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  return text;
}

// An end of the process that bypasses ExitProcess, while a call runs.
void EndedInsideCall() {
  if (g_in_run) {
    stderr = g_real_stderr;
    Fail("the call ended the process without going through ExitProcess; it wrote >" +
         Show(Captured()) + "<");
  }
}

void Init() {
  if (g_capture != nullptr) return;
  atexit(EndedInsideCall);
  g_real_stderr = stderr;
  g_capture_fd = memfd_create("fuzz-stderr", MFD_CLOEXEC);
  if (g_capture_fd < 0) Fail(std::string("memfd_create: ") + strerror(errno));
  g_capture = fdopen(g_capture_fd, "w");
  if (g_capture == nullptr) Fail(std::string("fdopen: ") + strerror(errno));
  setvbuf(g_capture, nullptr, _IONBF, 0);
  if (__sanitizer_install_malloc_and_free_hooks != nullptr)
    __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
  SetExitHook(ThrowOnExit);
}

}  // namespace

outcome_t Run(const std::function<void()> &fn) {
  Init();
  if (g_pending) Fail("Run called again before ReleaseAfterExit");
  g_calls++;
  if (ftruncate(g_capture_fd, 0) != 0 || lseek(g_capture_fd, 0, SEEK_SET) != 0)
    Fail(std::string("resetting the captured standard error: ") + strerror(errno));
  g_streams_before = OpenStreams();
  outcome_t out = {false, 0, std::string()};
  g_gen++;
  g_logged = 0;
  g_overflow = false;
  stderr = g_capture;
  g_in_run = true;
  t_tracking = true;
  try {
    fn();
  } catch (const exitcaught_t &e) {
    out.exited = true;
    out.status = e.status;
  }
  // The exception object is released at the end of the handler: still tracked.
  t_tracking = false;
  g_in_run = false;
  stderr = g_real_stderr;
  out.err = Captured();
  g_pending = out.exited;
  return out;
}

void ReleaseAfterExit(const std::vector<const void *> &keep) {
  if (!g_pending) return;
  g_pending = false;
  if (g_overflow) Fail("too many blocks left allocated by an interrupted call to release them");
  // Streams first: closing one frees its blocks, which leave the set.
  std::set<FILE *> now = OpenStreams();
  t_tracking = true;
  for (FILE *f : now)
    if (g_streams_before.count(f) == 0 && f != g_capture && f != g_real_stderr) fclose(f);
  t_tracking = false;
  std::set<uintptr_t> kept;
  for (const void *p : keep) kept.insert(reinterpret_cast<uintptr_t>(p));
  // An address freed and allocated again is logged twice: the set says whether it
  // is still live, and leaves it once freed here.
  for (size_t k = 0; k < g_logged; k++) {
    uintptr_t p = g_log[k];
    if (!Contains(p)) continue;
    Remove(p);
    if (kept.count(p) == 0) free(reinterpret_cast<void *>(p));
  }
  g_gen++;
  g_logged = 0;
}

namespace {

// Exit statuses of a child of RunInChild that the code under test never uses: fn
// returned; a sanitizer reported an error.
const int kChildReturned = 213;
const int kChildSanitizerError = 214;

void EndChild(int status) {
  fflush(stderr);
  _exit(status);
}

void ChildSanitizerError() { _exit(kChildSanitizerError); }

std::string ReadAll(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

bool WriteAll(int fd, const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

outcome_t RunInChild(const std::function<std::string()> &fn, std::string *result) {
  Init();
  if (g_pending) Fail("RunInChild called before ReleaseAfterExit");
  g_calls++;
  // The child's stderr stream (what the call writes), its descriptor 2 (what the
  // sanitizers and the programs it starts write), what fn returned.
  const int errfd = memfd_create("fuzz-child-stderr", MFD_CLOEXEC);
  const int rawfd = memfd_create("fuzz-child-fd2", MFD_CLOEXEC);
  const int resfd = memfd_create("fuzz-child-result", MFD_CLOEXEC);
  if (errfd < 0 || rawfd < 0 || resfd < 0) Fail(std::string("memfd_create: ") + strerror(errno));
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) Fail(std::string("fork: ") + strerror(errno));
  if (pid == 0) {
    if (dup2(rawfd, 2) < 0) _exit(kChildSanitizerError);
    FILE *err = fdopen(errfd, "w");
    if (err == nullptr) _exit(kChildSanitizerError);
    setvbuf(err, nullptr, _IONBF, 0);
    stderr = err;
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(ChildSanitizerError);
    SetExitHook(EndChild);
    const std::string r = fn();
    EndChild(WriteAll(resfd, r) ? kChildReturned : kChildSanitizerError);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail(std::string("waitpid: ") + strerror(errno));
  }
  lseek(errfd, 0, SEEK_SET);
  lseek(rawfd, 0, SEEK_SET);
  lseek(resfd, 0, SEEK_SET);
  outcome_t out = {false, 0, ReadAll(errfd)};
  const std::string raw = ReadAll(rawfd);
  const std::string r = ReadAll(resfd);
  close(errfd);
  close(rawfd);
  close(resfd);
  // Shown as it would have been: the programs' complaints, a sanitizer's report.
  fputs(raw.c_str(), g_real_stderr);
  if (WIFSIGNALED(status))
    Fail("the call in a child process ended by signal " + std::to_string(WTERMSIG(status)) +
         "; it wrote >" + Show(out.err) + "<");
  const int code = WEXITSTATUS(status);
  // A sanitizer that halts ends the child with its own status (UndefinedBehaviorSanitizer
  // with 1, like a refusal, and without the death callback): its report tells.
  if (code == kChildSanitizerError || raw.find(": runtime error: ") != std::string::npos ||
      raw.find("Sanitizer") != std::string::npos)
    Fail("the call in a child process met a sanitizer error (reported above); it wrote >" +
         Show(out.err) + "<");
  if (code == kChildReturned) {
    *result = r;
  } else {
    out.exited = true;
    out.status = code;
  }
  return out;
}

void CountCall() { g_calls++; }

long long CallsMade() { return g_calls; }

bool ReferenceDecompress(int kind, const std::string &path, std::string *text) {
  const char *program = kind == COMP_GZIP    ? "gzip"
                        : kind == COMP_BZIP2 ? "bzip2"
                        : kind == COMP_XZ    ? "xz"
                        : kind == COMP_ZSTD  ? "zstd"
                                             : nullptr;
  if (program == nullptr) Fail("no reference program for compression format " + std::to_string(kind));
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) Fail(std::string("pipe: ") + strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char *argv[] = {program, "-dc", nullptr};
  pid_t pid;
  const int e = posix_spawnp(&pid, program, &actions, nullptr, const_cast<char *const *>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (e != 0) Fail(std::string("starting ") + program + ": " + strerror(e));
  *text = ReadAll(out[0]);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail(std::string("waitpid: ") + strerror(errno));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string WithoutDecompressorNote(const std::string &err, const std::string &path,
                                    bool *announced) {
  const std::string note = "Note: decompressing " + path + " with ";
  const size_t nl = err.find('\n');
  *announced = err.compare(0, note.size(), note) == 0 && nl != std::string::npos &&
               err.find(' ', note.size()) > nl;
  return *announced ? err.substr(nl + 1) : err;
}

bool DamagedArchiveRefused(const outcome_t &got, const std::string &path, const std::string &plain) {
  if (!got.exited || got.status != 1 || got.err.find(">" + path + "<") == std::string::npos)
    return false;
  return !plain.empty() || got.err.find("< failed on file >" + path + "<") != std::string::npos;
}

namespace {

std::string g_scratch_dir;
std::set<std::string> g_scratch_files;

void RemoveScratch() {
  for (const std::string &f : g_scratch_files) unlink(f.c_str());
  if (!g_scratch_dir.empty()) rmdir(g_scratch_dir.c_str());
}

}  // namespace

std::string WriteScratchFile(const char *name, const uint8_t *data, size_t size) {
  if (g_scratch_dir.empty()) {
    // Memory-backed when the system has it: a file rewritten thousands of times a
    // second costs a disk file system a flush each time (ext4 flushes a file
    // truncated and written again when it is closed).
    const char *tmp = getenv("TMPDIR");
    std::string base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm"
                       : tmp != nullptr && *tmp != '\0' ? tmp
                                                         : "/tmp";
    std::string pattern = base + "/ovsift-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) Fail("mkdtemp " + pattern + ": " + strerror(errno));
    g_scratch_dir = pattern;
    atexit(RemoveScratch);
  }
  std::string path = g_scratch_dir + "/" + name;
  g_scratch_files.insert(path);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("open " + path + ": " + strerror(errno));
  for (size_t done = 0; done < size;) {
    ssize_t w = write(fd, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) Fail("write " + path + ": " + strerror(errno));
    done += static_cast<size_t>(w);
  }
  close(fd);
  return path;
}

void Fail(const std::string &what) {
  FILE *out = g_real_stderr != nullptr ? g_real_stderr : stderr;
  fprintf(out, "\nFUZZ HARNESS FAILURE%s%s%s\n%s\n", g_input_name != nullptr ? " (input " : "",
          g_input_name != nullptr ? g_input_name : "", g_input_name != nullptr ? ")" : "",
          what.c_str());
  fflush(out);
  abort();
}

void SetInputName(const char *name) { g_input_name = name; }

std::string Show(const std::string &bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == '\\') {
      s += "\\\\";
    } else if (c >= 32 && c < 127) {
      s += static_cast<char>(c);
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\t') {
      s += "\\t";
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    }
  }
  return s;
}

}  // namespace fuzz
