// Temporary files: unique names in the asked folder, and removal on every way out of
// the process (exit, SIGINT, SIGTERM, SIGHUP) by the process that made them only.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include "general/tempfiles.h"
#include "test_files.h"

namespace {

std::set<std::string> Entries(const std::string &folder) {
  std::set<std::string> names;
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) return names;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  closedir(d);
  return names;
}

TEST(TempFiles, NamesAreUniqueInTheirFolderAndRemovedOrKeptOnRequest) {
  TempDir dir;
  std::set<std::string> paths;
  for (int i = 0; i < 50; i++) {
    std::string path;
    int fd = CreateTempFile(dir.path, "out.05.validated.ovl", 0644, &path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(path.rfind(dir.path + "/out.05.validated.ovl.ovsift-tmp-" + std::to_string(getpid()) + "-", 0), 0u)
        << path;
    paths.insert(path);
  }
  EXPECT_EQ(paths.size(), 50u);
  EXPECT_EQ(Entries(dir.path).size(), 50u);
  auto it = paths.begin();
  std::string kept = *it++;
  ForgetTempFile(kept);
  RemoveTempFile(*it);
  EXPECT_EQ(Entries(dir.path).size(), 49u);
  RemoveAllTempFiles();
  EXPECT_EQ(Entries(dir.path), std::set<std::string>{kept.substr(dir.path.size() + 1)});
}

TEST(TempFiles, AFolderThatCannotHoldThemIsAnError) {
  TempDir dir;
  std::string path;
  errno = 0;
  EXPECT_LT(CreateTempFile(dir.Name("missing"), "x", 0644, &path), 0);
  EXPECT_EQ(errno, ENOENT);
  std::string file = dir.Touch("file");
  EXPECT_LT(CreateTempFile(file, "x", 0644, &path), 0);
  EXPECT_EQ(errno, ENOTDIR);
  // A long stem is cut: the name stays within the system's limit.
  int fd = CreateTempFile(dir.path, std::string(300, 'n'), 0644, &path);
  ASSERT_GE(fd, 0);
  close(fd);
  RemoveTempFile(path);
  EXPECT_TRUE(Entries(dir.path).count("file"));
  EXPECT_EQ(Entries(dir.path).size(), 1u);
}

TEST(TempFilesDeathTest, AnErrorExitRemovesThem) {
  TempDir dir;
  EXPECT_EXIT(
      {
        std::string path;
        for (int i = 0; i < 3; i++) close(CreateTempFile(dir.path, "out", 0644, &path));
        exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(Entries(dir.path).empty());
}

// A child that dies by the signal, its files gone, and the signal in its status.
TEST(TempFiles, EachCleanupSignalRemovesThemAndStillEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A signal ignored by the shell that started the tests is left ignored by the
      // handlers: let it through. (Handlers installed by an earlier test stay.)
      struct sigaction was;
      if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) signal(sig, SIG_DFL);
      std::string path;
      for (int i = 0; i < 3; i++) close(CreateTempFile(dir.path, "out", 0644, &path));
      if (Entries(dir.path).size() != 3) _exit(2);
      raise(sig);
      _exit(0);  // not reached
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(Entries(dir.path).empty()) << strsignal(sig);
  }
}

TEST(TempFiles, AForkedChildLeavesItsParentsFilesAlone) {
  TempDir dir;
  std::string path;
  int fd = CreateTempFile(dir.path, "out", 0644, &path);
  ASSERT_GE(fd, 0);
  close(fd);
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) exit(0);  // runs the exit handler
  int status;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  RemoveTempFile(path);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(TempFiles, AFileSizeLimitIsAWriteErrorNotAKill) {
  InstallCleanupHandlers();
  struct sigaction sa;
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &sa), 0);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);
}

TEST(TempFiles, FolderOfAName) {
  EXPECT_EQ(FolderOf("name"), "");
  EXPECT_EQ(FolderOf("dir/name"), "dir");
  EXPECT_EQ(FolderOf("/name"), "/");
  EXPECT_EQ(FolderOf("a/b/c.ovl"), "a/b");
}

}  // namespace
