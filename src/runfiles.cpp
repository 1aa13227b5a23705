/*
 * Stops a run with status 1 before its work starts when its inputs or outputs cannot serve, and
 * writes the files that are produced whole at its end. Files are compared by device and inode
 * rather than by name, and a folder is tested by creating and removing a temporary file in it.
 * WholeFileOpen and WholeFileWrite share one struct, whose stream pointer tells whether there is
 * anything to write.
 */
#include "runfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "general/streams.h"
#include "general/system.h"
#include "general/tempfiles.h"

namespace {

[[noreturn]] void CannotWrite(const std::string &name, int err) {
  fprintf(stderr, "ovsift/FATAL error: unable to write file >%s<\nReason: %s\n", name.c_str(),
          strerror(err));
  ExitProcess(1);
}

// Creates and removes a temporary file in `folder`; returns 0 or the errno.
int TryCreate(const std::string &folder, const std::string &stem) {
  std::string temp;
  int fd = CreateTempFile(folder, stem, 0600, &temp);
  // The caller gets errno as a value, since later calls may overwrite it.
  if (fd < 0) return errno;
  close(fd);
  RemoveTempFile(temp);
  return 0;
}

// Identity of an input that is read from a pipe, a FIFO or a device.
bool ReadOnceIdentity(const std::string &name, dev_t *dev, ino_t *ino) {
  struct stat st;
  int rc = name == "-" ? fstat(0, &st) : stat(name.c_str(), &st);
  // Character devices such as /dev/null are left out as well, so two inputs may both name one. On
  // false, dev and ino stay unset.
  if (rc != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode)) return false;
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

}  // namespace

void RefuseSharedStandardInput(const std::vector<std::string> &inputs) {
  for (size_t i = 0; i < inputs.size(); i++) {
    for (size_t j = i + 1; j < inputs.size(); j++) {
      dev_t di, dj;
      ino_t ii, ij;
      // Two "-" match by name alone, even when standard input is a regular file, which
      // ReadOnceIdentity turns down.
      bool same = inputs[i] == "-" && inputs[j] == "-";
      if (!same && ReadOnceIdentity(inputs[i], &di, &ii) && ReadOnceIdentity(inputs[j], &dj, &ij))
        same = di == dj && ii == ij;
      if (!same) continue;
      fprintf(stderr,
              "ovsift/FATAL error: the inputs >%s< and >%s< are the same stream, which can be "
              "read only once; give each input its own file\n",
              inputs[i].c_str(), inputs[j].c_str());
      ExitProcess(1);
    }
  }
}

void CheckOutputsCreatable(const std::vector<std::string> &outputs) {
  for (const std::string &out : outputs) {
    struct stat st;
    std::string target = out;
    if (stat(out.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) CannotWrite(out, EISDIR);
      if (!S_ISREG(st.st_mode)) continue;  // a device or FIFO is written directly
      char real[4096];
      // Through a symbolic link, the folder probed is that of the file it leads to, not that of
      // the link.
      if (realpath(out.c_str(), real) != nullptr) target = real;
    }
    size_t slash = target.rfind('/');
    int err = TryCreate(FolderOf(target), slash == std::string::npos ? target : target.substr(slash + 1));
    if (err != 0) CannotWrite(out, err);
  }
}

void DeclareOverlapInputReadAgain(const char *ovlin, const char *ovlout) {
  if (!StreamIsReadOnce(ovlin)) {
    StreamInputReadAgain(ovlin, "");
    return;
  }
  const char *tmpdir = getenv("TMPDIR");
  // An empty TMPDIR counts as not set.
  std::string folder = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : FolderOf(ovlout);
  int err = TryCreate(folder, "input");
  if (err != 0) CannotWrite((folder.empty() ? std::string(".") : folder) + "/", err);
  StreamInputReadAgain(ovlin, folder.c_str());
}

void CheckOutputsAgainstInputs(const std::vector<runfile_t> &outputs,
                               const std::vector<runfile_t> &inputs) {
  for (const runfile_t &out : outputs) {
    struct stat so;
    // An output that does not exist yet cannot be one of the inputs.
    if (stat(out.name.c_str(), &so) != 0) continue;
    for (const runfile_t &in : inputs) {
      struct stat si;
      if (stat(in.name.c_str(), &si) != 0) continue;
      // Device and inode together identify a file, so links and other spellings of a path are
      // caught.
      if (so.st_dev == si.st_dev && so.st_ino == si.st_ino) {
        fprintf(stderr,
                "ovsift/FATAL error: the output file >%s< (--%s) is the input file >%s< (--%s); "
                "choose another --%s\n",
                out.name.c_str(), out.option, in.name.c_str(), in.option, out.option);
        ExitProcess(1);
      }
    }
  }
}

void WholeFileOpen(wholefile_t *f, const std::string &path) {
  f->path = path;
  f->out = path.empty() ? nullptr : GetStreamOut(path.c_str());
}

void WholeFileWrite(wholefile_t *f, const std::string &text) {
  if (f->out == nullptr) return;
  StreamWrite(f->out, f->path.c_str(), text.data(), text.size());
  CloseStream(f->path.c_str(), f->out);
  // A second call then finds no open stream and does nothing.
  f->out = nullptr;
}
