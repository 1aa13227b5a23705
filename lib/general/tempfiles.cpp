#include "general/tempfiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// One recorded file. `state` is the only field the handlers test: a slot is filled
// while it is 0 and published by the store of 2; it is cleared (0) before its path
// is released, so a handler never reads a path that is being freed.
struct slot_t {
  std::atomic<int> state;  // 0 free, 1 being filled or emptied, 2 recorded
  pid_t owner;             // process that created the file
  char *path;              // heap copy, owned by the slot while recorded
};

const int kSlots = 256;
slot_t g_slots[kSlots];
std::mutex g_lock;  // between threads that record or forget; never taken by handlers
std::atomic<bool> g_installed{false};

void RemoveRecorded() {
  pid_t self = getpid();
  for (slot_t &s : g_slots) {
    if (s.state.load(std::memory_order_acquire) == 2 && s.owner == self) unlink(s.path);
  }
}

void OnSignal(int sig) {
  int saved = errno;
  RemoveRecorded();
  // The signal stays blocked while this handler runs; raised again with its default
  // action, it ends the process as soon as the handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

void OnExit() {
  // Forget after removing: a later exit path (a second exit from an atexit handler)
  // has nothing left to do.
  std::lock_guard<std::mutex> guard(g_lock);
  RemoveRecorded();
  for (slot_t &s : g_slots) {
    if (s.state.load(std::memory_order_acquire) == 2 && s.owner == getpid()) {
      s.state.store(0, std::memory_order_release);
      free(s.path);
      s.path = nullptr;
    }
  }
}

bool Record(const std::string &path) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (slot_t &s : g_slots) {
    if (s.state.load(std::memory_order_acquire) != 0) continue;
    s.state.store(1, std::memory_order_relaxed);
    s.owner = getpid();
    s.path = strdup(path.c_str());
    if (s.path == nullptr) {
      s.state.store(0, std::memory_order_release);
      return false;
    }
    s.state.store(2, std::memory_order_release);
    return true;
  }
  return false;
}

// Forgets `path`; removes the file first when `remove` is set.
void Forget(const std::string &path, bool remove) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (slot_t &s : g_slots) {
    if (s.state.load(std::memory_order_acquire) != 2 || s.owner != getpid() || path != s.path)
      continue;
    if (remove) unlink(s.path);
    s.state.store(0, std::memory_order_release);
    free(s.path);
    s.path = nullptr;
    return;
  }
}

std::string RandomSuffix() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: the O_EXCL retry loop still keeps names apart.
    static unsigned counter = 0;
    unsigned v = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u +
                 static_cast<unsigned>(time(nullptr));
    for (unsigned char &b : bytes) {
      b = static_cast<unsigned char>(v);
      v = v * 1103515245u + 12345u;
    }
  }
  std::string s;
  for (unsigned char b : bytes) s += kAlphabet[b % (sizeof kAlphabet - 1)];
  return s;
}

}  // namespace

void InstallCleanupHandlers() {
  if (g_installed.exchange(true)) return;
  atexit(OnExit);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // Each handler blocks the others: one cleanup at a time.
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    // A signal that the caller's shell ignores (nohup, background jobs) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

int CreateTempFile(const std::string &folder, const std::string &stem, int mode, std::string *path) {
  InstallCleanupHandlers();
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  prefix += stem.substr(0, 100) + ".ovsift-tmp-" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string name = prefix + RandomSuffix();
    // Recorded before it exists: a signal between the creation and the record would
    // otherwise leave the file behind. Removing a name that was never created is
    // harmless, the name being ours alone.
    if (!Record(name)) {
      errno = ENOMEM;
      return -1;
    }
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      *path = name;
      return fd;
    }
    int e = errno;
    Forget(name, false);
    errno = e;
    if (e != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

void RemoveTempFile(const std::string &path) { Forget(path, true); }

void ForgetTempFile(const std::string &path) { Forget(path, false); }

void RemoveAllTempFiles() { OnExit(); }

std::string FolderOf(const std::string &name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}
