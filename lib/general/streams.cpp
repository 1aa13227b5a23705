#include "general/streams.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "general/system.h"

namespace {

struct compressor_t {
  const char *program;
  const char *decompress_flag;
  const char *compress_flag;
};

// Indexed by the kind code of GetExtension.
const compressor_t kCompressors[4] = {
    {nullptr, nullptr, nullptr},
    {"gzip", "-dc", "-c"},
    {"bzip2", "-dc", "-c"},
    {"xz", "-dc", "-c"},
};

// A child process behind an open stream.
struct child_t {
  FILE *stream;
  pid_t pid;
  int kind;
  bool reading;
};

const int kMaxChildren = 64;
child_t g_children[kMaxChildren];

std::string CommandText(int kind, bool reading) {
  if (kind == 0) return "";
  const compressor_t &c = kCompressors[kind];
  return std::string(c.program) + " " + (reading ? c.decompress_flag : c.compress_flag);
}

[[noreturn]] void FailIn(const char *name, int kind) {
  fprintf(stderr, "GetStreamIn/FATAL error: unable to read file >%s< [with cmd >%s<]\n", name,
          CommandText(kind, true).c_str());
  ExitProcess(1);
}

[[noreturn]] void FailOut(const char *name) {
  fprintf(stderr, "GetStreamOut/FATAL error: unable to read file >%s<\n", name);
  ExitProcess(1);
}

// Starts the kind's program with `in_fd` as standard input and `out_fd` as standard
// output. Returns its pid, or -1 when it could not be started (errno set).
pid_t StartProgram(int kind, bool reading, int in_fd, int out_fd) {
  const compressor_t &c = kCompressors[kind];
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
    char *argv[] = {const_cast<char *>(c.program),
                    const_cast<char *>(reading ? c.decompress_flag : c.compress_flag), nullptr};
    execvp(c.program, argv);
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

void RememberChild(FILE *stream, pid_t pid, int kind, bool reading) {
  for (child_t &c : g_children) {
    if (c.stream == nullptr) {
      c = {stream, pid, kind, reading};
      return;
    }
  }
  fprintf(stderr, "GetStream/FATAL error: more than %d compressed streams open at once\n",
          kMaxChildren);
  ExitProcess(1);
}

[[noreturn]] void FailIo(const char *op, const char *name, bool reading, int err) {
  fprintf(stderr, "%s/FATAL error: unable to %s file >%s< (%s)\n", op, reading ? "read" : "write",
          name, strerror(err));
  ExitProcess(1);
}

}  // namespace

int GetExtension(const char *name) {
  const char *dot = strrchr(name, '.');
  if (dot == nullptr) return 0;
  static const struct {
    const char *ext;
    int kind;
  } kTable[] = {{".gz", 1},    {".GZ", 1},    {".bzip2", 2}, {".bz2", 2},
                {".BZIP2", 2}, {".BZ2", 2},   {".xz", 3},    {".XZ", 3}};
  for (const auto &e : kTable)
    if (strcmp(dot, e.ext) == 0) return e.kind;
  return 0;
}

FILE *GetStreamIn(const char *name) {
  int kind = GetExtension(name);
  if (kind == 0) {
    FILE *f = fopen(name, "re");  // close-on-exec: compression children never hold it
    if (f == nullptr) FailIn(name, kind);
    return f;
  }
  // The file is opened here, so that a missing file is reported before any program
  // starts and the name never reaches the program.
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailIn(name, kind);
  int data[2];
  if (pipe2(data, O_CLOEXEC) != 0) FailIn(name, kind);
  pid_t pid = StartProgram(kind, true, fd, data[1]);
  close(fd);
  close(data[1]);
  if (pid < 0) FailIn(name, kind);
  FILE *f = fdopen(data[0], "r");
  if (f == nullptr) FailIn(name, kind);
  RememberChild(f, pid, kind, true);
  return f;
}

FILE *GetStreamOut(const char *name) {
  int kind = GetExtension(name);
  if (kind == 0) {
    FILE *f = fopen(name, "we");
    if (f == nullptr) FailOut(name);
    return f;
  }
  // A program that dies must show up as a write error here, not kill us silently.
  signal(SIGPIPE, SIG_IGN);
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) FailOut(name);
  int data[2];
  if (pipe2(data, O_CLOEXEC) != 0) FailOut(name);
  pid_t pid = StartProgram(kind, false, data[0], fd);
  close(fd);
  close(data[0]);
  if (pid < 0) FailOut(name);
  FILE *f = fdopen(data[1], "w");
  if (f == nullptr) FailOut(name);
  RememberChild(f, pid, kind, false);
  return f;
}

void StreamWrite(FILE *stream, const char *name, const void *data, size_t len) {
  if (len == 0) return;
  if (fwrite(data, 1, len, stream) != len) FailIo("StreamWrite", name, false, errno);
}

int CloseStream(const char *name, FILE *stream) {
  child_t *child = nullptr;
  for (child_t &c : g_children)
    if (c.stream == stream) child = &c;

  bool reading = child != nullptr ? child->reading : false;
  if (child == nullptr) {
    // Plain file: a stream opened for reading has no pending output, so fflush
    // only reports the errors of a stream opened for writing.
    reading = (fcntl(fileno(stream), F_GETFL) & O_ACCMODE) == O_RDONLY;
  }
  if (ferror(stream)) FailIo("CloseStream", name, reading, errno != 0 ? errno : EIO);
  if (!reading && fflush(stream) != 0) FailIo("CloseStream", name, false, errno);
  if (fclose(stream) != 0 && !reading) FailIo("CloseStream", name, false, errno);
  if (child == nullptr) return 0;

  child_t c = *child;
  child->stream = nullptr;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(c.pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  std::string cmd = CommandText(c.kind, c.reading);
  if (r < 0) {
    fprintf(stderr, "CloseStream/FATAL error: lost the program >%s< of file >%s<\n", cmd.c_str(),
            name);
    ExitProcess(1);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  if (WIFEXITED(status))
    fprintf(stderr, "CloseStream/FATAL error: >%s< failed on file >%s< (exit status %d)\n",
            cmd.c_str(), name, WEXITSTATUS(status));
  else
    fprintf(stderr, "CloseStream/FATAL error: >%s< failed on file >%s< (killed by signal %d)\n",
            cmd.c_str(), name, WTERMSIG(status));
  ExitProcess(1);
}
