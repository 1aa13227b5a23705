/*
 * Turns a list of overlap files into paths that have been checked one by one. Each line passes the
 * same tests in order: blank or comment, zero byte, "-", nested list, then a look at the file
 * itself. The first refusal ends the process through ListFault, so a caller gets either every
 * piece or no return at all.
 */
#include "piecelist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/system.h"

namespace {

const char *const kOp = "ReadPieceList";

// `line` counts from 1; 0 marks a fault of the whole list, and `what` then continues the sentence
// after the list's name.
[[noreturn]] void ListFault(const std::string &list, long long line, const std::string &what) {
  if (line > 0)
    fprintf(stderr, "%s/FATAL error: line %lld of the list of overlap files >%s<: %s\n", kOp, line,
            list.c_str(), what.c_str());
  else
    fprintf(stderr, "%s/FATAL error: the list of overlap files >%s< %s\n", kOp, list.c_str(),
            what.c_str());
  ExitProcess(1);
}

bool EndsWith(const std::string &s, const char *tail) {
  const size_t n = strlen(tail);
  // The length is tested first: for a string shorter than the tail, s.size() - n would wrap.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Whether a piece can be read: it exists, is a regular file or a named pipe, and
// opens for reading. A named pipe is only looked at, never opened: opening one
// waits for its writer. Empty when it can; else why not.
std::string CannotRead(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return strerror(errno);
  if (S_ISFIFO(st.st_mode)) return std::string();
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a file";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return strerror(errno);
  close(fd);
  return std::string();
}

}  // namespace

bool IsPieceList(const std::string &value, std::string *list) {
  if (!value.empty() && value[0] == '@') {
    *list = value.substr(1);
    return true;
  }
  if (EndsWith(value, ".fofn")) {
    *list = value;
    return true;
  }
  return false;
}

std::vector<piece_t> ReadPieceList(const std::string &list) {
  FILE *in = fopen(list.c_str(), "r");
  if (in == nullptr) ListFault(list, 0, std::string("cannot be read (") + strerror(errno) + ")");
  const size_t slash = list.rfind('/');
  // The slash is kept so that a relative line is simply appended: list /data/all.fofn and line
  // a.ovl give /data/a.ovl. A list named without a slash gives an empty folder.
  const std::string folder = slash == std::string::npos ? std::string() : list.substr(0, slash + 1);
  std::vector<piece_t> pieces;
  char *buf = nullptr;
  size_t cap = 0;
  long long lineno = 0;
  ssize_t got;
  errno = 0;
  while ((got = getline(&buf, &cap, in)) >= 0) {
    lineno++;
    std::string line(buf, static_cast<size_t>(got));
    // The last line may have no line feed. Other white space around a path stays part of it.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.find_first_not_of(" \t\r\v\f") == std::string::npos || line[0] == '#') continue;
    // A std::string holds a zero byte, but c_str() would end the path there and name another file.
    if (line.find('\0') != std::string::npos) {
      free(buf);
      fclose(in);
      ListFault(list, lineno, "a path cannot hold a zero byte");
    }
    if (line == "-") {
      free(buf);
      fclose(in);
      ListFault(list, lineno, "standard input (-) cannot be a piece");
    }
    std::string inner;
    if (IsPieceList(line, &inner)) {
      free(buf);
      fclose(in);
      ListFault(list, lineno, "a list (>" + line + "<) cannot be a piece");
    }
    std::string path = line[0] == '/' ? line : folder + line;
    std::string why = CannotRead(path);
    if (!why.empty()) {
      free(buf);
      fclose(in);
      ListFault(list, lineno, "the overlap file >" + path + "< cannot be read (" + why + ")");
    }
    pieces.push_back({path, lineno});
  }
  const bool failed = ferror(in) != 0;
  // Saved before free and fclose, which may change errno.
  const int err = errno;
  free(buf);
  fclose(in);
  if (failed) ListFault(list, 0, std::string("cannot be read (") + strerror(err != 0 ? err : EIO) + ")");
  if (pieces.empty()) ListFault(list, 0, "names no overlap file");
  return pieces;
}
