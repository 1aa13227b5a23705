#include "general/streams.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "general/compression.h"
#include "general/tempfiles.h"
#include "general/system.h"

namespace {

// The copy thread of an input that is not a regular file: forwards the peeked
// first bytes, then the rest of the source, to `out` (the caller's pipe or the
// decompressor's input), and writes the same bytes to `spool` when the input is
// copied. Once the reader has closed its end, the copy goes on to the end of the
// source only when it is being spooled.
struct copier_t {
  pthread_t thread;
  int src;                        // source descriptor, closed by the thread
  int out;                        // write end of the pipe, closed by the thread
  int spool;                      // spool copy or -1 (closed by CloseStream)
  unsigned char head[kMagicBytes];
  size_t headlen;
  unsigned char *buf;             // copy buffer (allocated by the main thread)
  std::atomic<uint64_t> copied{0};  // raw bytes read from the source so far
  int read_errno;                 // set when reading the source failed
  int spool_errno;                // set when writing the spool failed
};

// A stream with something behind it: a program, a copy thread, a temporary name.
struct stream_t {
  FILE *stream;
  bool reading;
  pid_t pid;                       // compression program, or -1
  const compprogram_t *program;
  copier_t *copier;                // input copy thread, or null
  std::string name;                // as opened, for messages
  std::string spool_of;            // input name whose copy the copier writes
  std::string spool;               // path of that copy
  int raw_fd = -1;                  // input file read by the program (shares its offset)
  uint64_t raw_size = 0;            // size of that file, 0 when not known
  std::string temp;                // output: temporary file renamed at close...
  std::string target;              // ...to this name
  bool inprocess = false;          // input decompressed in process, as it is read
};

const int kMaxStreams = 64;
stream_t g_streams[kMaxStreams];

// What a regular input looked like when it was first opened: a file read again later
// in the run must still be that file, unchanged, or the later reading would see
// other lines than the first one checked.
struct filestamp_t {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime;
};

// Inputs opened more than once: their folder for a copy, the copy once complete;
// for a regular file, its stamp at the first opening.
struct spool_t {
  std::string folder;
  std::string path;    // set when the copy is complete
  bool started;
  bool stamped = false;
  filestamp_t stamp;
};
std::map<std::string, spool_t> g_spools;
std::set<std::string> g_noted;  // inputs whose decompressor was announced
const gzipopener_t *g_gzip_reader = nullptr;

[[noreturn]] void FailIn(const char *name, const char *cmd, int err) {
  fprintf(stderr, "GetStreamIn/FATAL error: unable to read file >%s< [with cmd >%s<]\nReason: %s\n",
          name, cmd, strerror(err));
  ExitProcess(1);
}


// Records the stamp of a regular input at its first opening; at every later one,
// ends the run when the file is no longer that one.
void CheckUnchanged(const char *name, const struct stat &st, bool *stamped, filestamp_t *stamp) {
  const filestamp_t now = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  if (!*stamped) {
    *stamped = true;
    *stamp = now;
    return;
  }
  const filestamp_t &was = *stamp;
  if (was.dev == now.dev && was.ino == now.ino && was.size == now.size &&
      was.mtime.tv_sec == now.mtime.tv_sec && was.mtime.tv_nsec == now.mtime.tv_nsec)
    return;
  fprintf(stderr,
          "GetStreamIn/FATAL error: unable to read file >%s< [with cmd ><]\nReason: the file "
          "changed during the run (it is not the file, or not the size or modification time, "
          "that was read first)\n",
          name);
  ExitProcess(1);
}

[[noreturn]] void FailOut(const char *name, int err) {
  fprintf(stderr, "GetStreamOut/FATAL error: unable to write file >%s<\nReason: %s\n", name,
          strerror(err));
  ExitProcess(1);
}

[[noreturn]] void FailIo(const char *op, const char *name, bool reading, int err) {
  fprintf(stderr, "%s/FATAL error: unable to %s file >%s< (%s)\n", op, reading ? "read" : "write",
          name, strerror(err));
  ExitProcess(1);
}

// Starts `program` with `in_fd` as standard input and `out_fd` as standard output.
// Returns its pid, or -1 when it could not be started (errno set).
pid_t StartProgram(const compprogram_t *program, int in_fd, int out_fd) {
  int report[2];  // carries exec's errno back to the parent when exec fails
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(report[0]);
    close(report[1]);
    errno = e;
    return -1;
  }
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0) {
      int e = errno;
      ssize_t w = write(report[1], &e, sizeof e);
      (void)w;
      _exit(127);
    }
    execvp(program->argv[0], const_cast<char *const *>(program->argv));
    int e = errno;
    ssize_t w = write(report[1], &e, sizeof e);
    (void)w;
    _exit(127);
  }
  close(report[1]);
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    int status;
    waitpid(pid, &status, 0);
    errno = child_errno;
    return -1;
  }
  return pid;
}

stream_t *Remember(FILE *stream, bool reading) {
  for (stream_t &s : g_streams) {
    if (s.stream == nullptr) {
      s = stream_t();
      s.stream = stream;
      s.reading = reading;
      s.pid = -1;
      return &s;
    }
  }
  fprintf(stderr, "GetStream/FATAL error: more than %d streams open at once\n", kMaxStreams);
  ExitProcess(1);
}

bool WriteAll(int fd, const unsigned char *data, size_t len, int *err) {
  while (len > 0) {
    ssize_t w = write(fd, data, len);
    if (w < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    data += w;
    len -= static_cast<size_t>(w);
  }
  return true;
}

const size_t kCopyBlock = 1 << 20;

void *CopyMain(void *arg) {
  copier_t *c = static_cast<copier_t *>(arg);
  unsigned char *buf = c->buf;
  bool forwarding = true;
  int err = 0;
  memcpy(buf, c->head, c->headlen);
  ssize_t n = static_cast<ssize_t>(c->headlen);
  for (;;) {
    if (n > 0) {
      if (c->spool >= 0 && !WriteAll(c->spool, buf, static_cast<size_t>(n), &c->spool_errno)) break;
      if (forwarding && !WriteAll(c->out, buf, static_cast<size_t>(n), &err)) {
        // The reader is gone (it closed early, or its decompressor failed): only
        // the copy, if any, still needs the rest.
        forwarding = false;
        if (c->spool < 0) break;
      }
    }
    n = read(c->src, buf, kCopyBlock);
    if (n > 0) c->copied.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) {
        n = 0;
        continue;
      }
      c->read_errno = errno;
      break;
    }
  }
  close(c->out);
  close(c->src);
  return nullptr;
}

// Starts the copy thread; the cleanup signals and SIGPIPE stay with the main thread
// (a write to a closed pipe then fails with EPIPE in the copy thread). The thread
// allocates nothing and gets a small stack, so that it adds no malloc arena and
// little to the process's peak memory.
void StartCopier(copier_t *c, const char *name) {
  c->buf = static_cast<unsigned char *>(malloc(kCopyBlock));
  if (c->buf == nullptr) FailIn(name, "", ENOMEM);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  int rc = pthread_create(&c->thread, &attr, CopyMain, c);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) FailIn(name, "", rc);
}

// Reads up to kMagicBytes first bytes of a source that cannot seek.
size_t PeekHead(int fd, unsigned char *head, const char *name) {
  size_t got = 0;
  while (got < kMagicBytes) {
    ssize_t n = read(fd, head + got, kMagicBytes - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      FailIn(name, "", errno);
    }
    got += static_cast<size_t>(n);
  }
  return got;
}

// A pipe whose buffer holds 1 MiB when the system allows it (64 KiB by default):
// fewer and larger reads and writes on both sides. Best effort.
int BigPipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  return 0;
}

void NoteDecompressor(const char *name, const char *decompressor) {
  if (!g_noted.insert(name).second) return;
  fprintf(stderr, "Note: decompressing %s with %s\n", name, decompressor);
}

// Whether a stream's descriptor was opened for reading only.
bool OpenedForReading(FILE *stream) {
  return (fcntl(fileno(stream), F_GETFL) & O_ACCMODE) == O_RDONLY;
}

// At an exit while decompressed inputs are still open (a reader stopped at a
// malformed line, say): when the program behind one of them failed, that failure is
// the likely cause, so it is reported too. The program's remaining output is read
// and dropped for up to a second, so that it can reach the end of its input and
// report a damaged or truncated archive.
void ReportFailedPrograms() {
  static char sink[1 << 16];
  for (stream_t &s : g_streams) {
    if (s.stream == nullptr || !s.reading || s.pid <= 0) continue;
    int fd = fileno(s.stream);
    int status = 0;
    pid_t r = 0;
    for (int waited_ms = 0; waited_ms < 1000;) {
      r = waitpid(s.pid, &status, WNOHANG);
      if (r != 0) break;
      struct pollfd p = {fd, POLLIN, 0};
      int ready = poll(&p, 1, 5);
      waited_ms += 5;
      if (ready > 0 && read(fd, sink, sizeof sink) == 0) {
        // End of its output: it is ending.
        do {
          r = waitpid(s.pid, &status, WNOHANG);
        } while (r == 0 && usleep(5000) == 0 && (waited_ms += 5) < 1000);
        break;
      }
    }
    if (r != s.pid) continue;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      fprintf(stderr, "Reason: >%s< failed on file >%s< (exit status %d): the archive is damaged or truncated\n",
              s.program->text, s.name.c_str(), WEXITSTATUS(status));
    else if (WIFSIGNALED(status) && WTERMSIG(status) != SIGPIPE)
      fprintf(stderr, "Reason: >%s< failed on file >%s< (killed by signal %d)\n", s.program->text,
              s.name.c_str(), WTERMSIG(status));
  }
}

void RemoveTemp(stream_t *s) {
  if (!s->temp.empty()) RemoveTempFile(s->temp);
}

}  // namespace

int GetExtension(const char *name) {
  const char *dot = strrchr(name, '.');
  if (dot == nullptr) return 0;
  static const struct {
    const char *ext;
    int kind;
  } kTable[] = {{".gz", 1},  {".GZ", 1},  {".bzip2", 2}, {".bz2", 2},  {".BZIP2", 2},
                {".BZ2", 2}, {".xz", 3},  {".XZ", 3},    {".zst", 4},  {".ZST", 4},
                {".zstd", 4}, {".ZSTD", 4}};
  for (const auto &e : kTable)
    if (strcmp(dot, e.ext) == 0) return e.kind;
  return 0;
}

void StreamInputReadAgain(const char *name, const char *folder) {
  spool_t &s = g_spools[name];
  s.folder = folder;
}

bool StreamIsReadOnce(const char *name) {
  if (strcmp(name, "-") == 0) return true;
  struct stat st;
  return stat(name, &st) == 0 && !S_ISREG(st.st_mode);
}

FILE *GetStreamIn(const char *name) {
  const bool stdin_name = strcmp(name, "-") == 0;
  const char *path = name;
  auto spool = g_spools.find(name);
  if (spool != g_spools.end() && !spool->second.path.empty()) path = spool->second.path.c_str();

  // Standard input goes through the copy thread even when it is a regular file: its
  // offset need not be 0, and it is shared with whoever gave it to us.
  const bool from_stdin = stdin_name && path == name;
  int fd = from_stdin ? fcntl(0, F_DUPFD_CLOEXEC, 3) : open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // The command that the name alone would use: reported before any program starts.
    int e = errno;
    const compprogram_t *byname = ChooseDecompressor(GetExtension(name));
    FailIn(name, byname != nullptr ? byname->text : "", e);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) FailIn(name, "", errno);
  const bool regular = S_ISREG(st.st_mode) && !from_stdin;
  if (S_ISDIR(st.st_mode)) FailIn(name, "", EISDIR);
  if (regular && spool != g_spools.end() && spool->second.path.empty())
    CheckUnchanged(name, st, &spool->second.stamped, &spool->second.stamp);

  unsigned char head[kMagicBytes];
  size_t headlen;
  if (regular) {
    // The file offset stays at 0 for the reader or the program.
    ssize_t n;
    do {
      n = pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) FailIn(name, "", errno);
    headlen = static_cast<size_t>(n);
  } else {
    if (spool != g_spools.end() && spool->second.started) {
      fprintf(stderr,
              "GetStreamIn/FATAL error: unable to read file >%s< [with cmd ><]\nReason: it can be "
              "read only once, and its copy is not complete\n",
              name);
      ExitProcess(1);
    }
    headlen = PeekHead(fd, head, name);
  }
  int kind = CompressionOfBytes(head, headlen);
  if (kind == COMP_PLAIN) kind = GetExtension(name);
  const gzipopener_t *inprocess = kind == COMP_GZIP ? g_gzip_reader : nullptr;
  const compprogram_t *program =
      kind != COMP_PLAIN && inprocess == nullptr ? ChooseDecompressor(kind) : nullptr;

  if (regular && program == nullptr && inprocess == nullptr) {
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) FailIn(name, "", errno);
    return f;
  }

  stream_t rec;
  rec.copier = nullptr;
  int program_in = fd;
  if (!regular) {
    copier_t *c = new copier_t();
    c->src = fd;
    c->spool = -1;
    memcpy(c->head, head, headlen);
    c->headlen = headlen;
    if (spool != g_spools.end()) {
      spool->second.started = true;
      std::string copy;
      c->spool = CreateTempFile(spool->second.folder, "input", 0600, &copy);
      if (c->spool < 0) {
        int e = errno;
        fprintf(stderr,
                "GetStreamIn/FATAL error: unable to write file >%s< [with cmd ><]\nReason: %s\n",
                (spool->second.folder.empty() ? std::string(".") : spool->second.folder).c_str(),
                strerror(e));
        ExitProcess(1);
      }
      fprintf(stderr, "Note: copying %s, which can be read only once, to %s\n", name, copy.c_str());
      rec.spool_of = name;
      rec.spool = copy;
    }
    int p[2];
    if (BigPipe(p) != 0) FailIn(name, "", errno);
    c->out = p[1];
    StartCopier(c, name);
    rec.copier = c;
    program_in = p[0];
  }

  FILE *f;
  pid_t pid = -1;
  int raw_fd = -1;
  uint64_t raw_size = 0;
  if (inprocess != nullptr) {
    NoteDecompressor(name, inprocess->label);
    if (regular) {
      raw_fd = fcntl(program_in, F_DUPFD_CLOEXEC, 3);
      raw_size = static_cast<uint64_t>(st.st_size);
    }
    f = inprocess->open(program_in, name);
  } else if (program == nullptr) {
    f = fdopen(program_in, "r");
    if (f == nullptr) FailIn(name, "", errno);
  } else {
    int data[2];
    if (BigPipe(data) != 0) FailIn(name, program->text, errno);
    // Announced first: the program's own complaints come after this line.
    NoteDecompressor(name, program->argv[0]);
    if (regular) {
      // A second descriptor on the program's input file: its offset tells how far
      // the program has read.
      raw_fd = fcntl(program_in, F_DUPFD_CLOEXEC, 3);
      raw_size = static_cast<uint64_t>(st.st_size);
    }
    pid = StartProgram(program, program_in, data[1]);
    int e = errno;
    close(program_in);
    close(data[1]);
    if (pid < 0) FailIn(name, program->text, e);
    f = fdopen(data[0], "r");
    if (f == nullptr) FailIn(name, program->text, errno);
  }
  if (pid > 0) {
    static bool reporting = false;
    if (!reporting) atexit(ReportFailedPrograms);
    reporting = true;
  }
  stream_t *s = Remember(f, true);
  s->name = name;
  s->pid = pid;
  s->program = program;
  s->copier = rec.copier;
  s->spool_of = rec.spool_of;
  s->spool = rec.spool;
  s->raw_fd = raw_fd;
  s->raw_size = raw_size;
  s->inprocess = inprocess != nullptr;
  return f;
}


FILE *GetStreamOut(const char *name) {
  InstallCleanupHandlers();
  // A program that dies must show up as a write error here, not kill us silently.
  signal(SIGPIPE, SIG_IGN);
  const int kind = GetExtension(name);
  const compprogram_t *program = kind != COMP_PLAIN ? ChooseCompressor(kind) : nullptr;

  int fd;
  std::string temp, target;
  struct stat st;
  if (strcmp(name, "-") == 0) {
    fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
  } else if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a FIFO cannot be replaced by a rename: it is written directly.
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } else {
    target = name;
    struct stat lst;
    if (lstat(name, &lst) == 0 && S_ISLNK(lst.st_mode)) {
      // A link to a file: the file is replaced, the link stays.
      char real[PATH_MAX];
      if (realpath(name, real) != nullptr) target = real;
    }
    size_t slash = target.rfind('/');
    std::string stem = slash == std::string::npos ? target : target.substr(slash + 1);
    fd = CreateTempFile(FolderOf(target), stem, 0666, &temp);
  }
  if (fd < 0) FailOut(name, errno);

  FILE *f;
  pid_t pid = -1;
  if (program == nullptr) {
    f = fdopen(fd, "w");
  } else {
    int data[2];
    if (pipe2(data, O_CLOEXEC) != 0) FailOut(name, errno);
    pid = StartProgram(program, data[0], fd);
    int e = errno;
    close(fd);
    close(data[0]);
    if (pid < 0) {
      if (!temp.empty()) RemoveTempFile(temp);
      FailOut(name, e);
    }
    f = fdopen(data[1], "w");
  }
  if (f == nullptr) FailOut(name, errno);
  if (program != nullptr || !temp.empty()) {
    stream_t *s = Remember(f, false);
    s->pid = pid;
    s->program = program;
    s->temp = temp;
    s->target = target;
  }
  return f;
}

namespace {

// A write error on an output: its temporary file is removed; a compressor that
// closed its input (EPIPE) has failed, and its own status is the reason.
[[noreturn]] void FailWrite(const char *op, const char *name, stream_t *s, int err) {
  if (s != nullptr) {
    RemoveTemp(s);
    if (err == EPIPE && s->pid > 0) {
      int status = 0;
      pid_t r;
      do {
        r = waitpid(s->pid, &status, 0);
      } while (r < 0 && errno == EINTR);
      if (r == s->pid && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s/FATAL error: >%s< failed on file >%s< (exit status %d)\n", op,
                s->program->text, name, WEXITSTATUS(status));
        ExitProcess(1);
      }
      if (r == s->pid && WIFSIGNALED(status)) {
        fprintf(stderr, "%s/FATAL error: >%s< failed on file >%s< (killed by signal %d)\n", op,
                s->program->text, name, WTERMSIG(status));
        ExitProcess(1);
      }
    }
  }
  FailIo(op, name, false, err);
}

stream_t *Find(FILE *stream) {
  for (stream_t &s : g_streams)
    if (s.stream == stream) return &s;
  return nullptr;
}

}  // namespace

void StreamWrite(FILE *stream, const char *name, const void *data, size_t len) {
  if (len == 0) return;
  if (fwrite(data, 1, len, stream) != len) FailWrite("StreamWrite", name, Find(stream), errno);
}

int CloseStream(const char *name, FILE *stream) {
  stream_t *rec = Find(stream);
  const bool reading = rec != nullptr ? rec->reading : OpenedForReading(stream);

  // Output errors: a buffered write error shows at fflush or fclose.
  int err = 0;
  if (ferror(stream)) err = errno != 0 ? errno : EIO;
  if (err == 0 && !reading && fflush(stream) != 0) err = errno;
  if (fclose(stream) != 0 && !reading && err == 0) err = errno;
  if (err != 0) {
    if (!reading) FailWrite("CloseStream", name, rec, err);
    FailIo("CloseStream", name, reading, err);
  }
  if (rec == nullptr) return 0;

  stream_t s = *rec;
  rec->stream = nullptr;
  if (s.raw_fd >= 0) close(s.raw_fd);
  if (s.pid > 0) {
    int status = 0;
    pid_t r;
    do {
      r = waitpid(s.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    const char *cmd = s.program->text;
    // A decompressor killed by SIGPIPE was cut off by a reader that stopped before
    // the end on purpose: what it read was whole.
    const bool cut_off = s.reading && r == s.pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE;
    if (!cut_off && (r < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
      RemoveTemp(&s);
      if (r < 0)
        fprintf(stderr, "CloseStream/FATAL error: lost the program >%s< of file >%s<\n", cmd, name);
      else if (WIFEXITED(status))
        fprintf(stderr, "CloseStream/FATAL error: >%s< failed on file >%s< (exit status %d)\n", cmd,
                name, WEXITSTATUS(status));
      else
        fprintf(stderr, "CloseStream/FATAL error: >%s< failed on file >%s< (killed by signal %d)\n",
                cmd, name, WTERMSIG(status));
      ExitProcess(1);
    }
  }
  if (s.copier != nullptr) {
    copier_t *c = s.copier;
    pthread_join(c->thread, nullptr);
    if (c->read_errno != 0) FailIo("CloseStream", name, true, c->read_errno);
    if (c->spool >= 0) {
      if (c->spool_errno == 0 && close(c->spool) != 0) c->spool_errno = errno;
      if (c->spool_errno != 0) FailIo("CloseStream", s.spool.c_str(), false, c->spool_errno);
      g_spools[s.spool_of].path = s.spool;
    }
    free(c->buf);
    delete c;
  }
  if (!s.temp.empty()) {
    if (rename(s.temp.c_str(), s.target.c_str()) != 0) {
      int e = errno;
      RemoveTempFile(s.temp);
      FailIo("CloseStream", name, false, e);
    }
    ForgetTempFile(s.temp);
  }
  return 0;
}

void StreamRawProgress(FILE *stream, uint64_t *done, uint64_t *total) {
  *done = 0;
  *total = 0;
  const stream_t *rec = Find(stream);
  int fd = fileno(stream);
  if (rec != nullptr && rec->copier != nullptr) {
    *done = rec->copier->copied.load(std::memory_order_relaxed);
    return;
  }
  if (rec != nullptr) {
    if (rec->raw_fd < 0) return;
    fd = rec->raw_fd;
    *total = rec->raw_size;
  } else {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    *total = static_cast<uint64_t>(st.st_size);
  }
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at > 0) *done = static_cast<uint64_t>(at);
}

int StreamPlainFd(FILE *stream) {
  if (Find(stream) != nullptr) return -1;
  const int fd = fileno(stream);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return fd;
}

streamdecomp_t StreamDecompression(FILE *stream) {
  const stream_t *rec = Find(stream);
  if (rec == nullptr || !rec->reading) return STREAM_NOT_COMPRESSED;
  if (rec->inprocess) return STREAM_IN_PROCESS;
  return rec->pid > 0 ? STREAM_BY_PROGRAM : STREAM_NOT_COMPRESSED;
}

void StreamSetGzipReader(const gzipopener_t *reader) { g_gzip_reader = reader; }
