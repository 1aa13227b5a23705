// The outputs written whole at the end of a run (the page, the MultiQC files).
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runfiles.h"
#include "test_files.h"

namespace {

// Entries of a folder other than "." and "..".
int Entries(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  int n = 0;
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") n++;
  }
  closedir(d);
  return n;
}

TEST(WholeFile, NothingUnderTheNameUntilItIsWritten) {
  TempDir dir;
  wholefile_t f;
  WholeFileOpen(&f, dir.Name("page.html"));
  ASSERT_NE(f.out, nullptr);
  EXPECT_EQ(Entries(dir.path), 1);  // its temporary file
  EXPECT_FALSE(dir.Exists("page.html"));
  WholeFileWrite(&f, "<!DOCTYPE html>\n");
  EXPECT_EQ(f.out, nullptr);
  EXPECT_EQ(Entries(dir.path), 1);  // the file alone
  EXPECT_EQ(TempDir::Read(dir.Name("page.html")), "<!DOCTYPE html>\n");
  WholeFileWrite(&f, "again");  // closed: nothing happens
  EXPECT_EQ(TempDir::Read(dir.Name("page.html")), "<!DOCTYPE html>\n");
}

TEST(WholeFile, NotAskedForIsNothing) {
  wholefile_t f;
  WholeFileOpen(&f, "");
  EXPECT_EQ(f.out, nullptr);
  WholeFileWrite(&f, "text");
  EXPECT_EQ(f.out, nullptr);
}

TEST(WholeFile, AFolderThatCannotTakeItFailsAtOnce) {
  TempDir dir;
  wholefile_t f;
  EXPECT_EXIT(WholeFileOpen(&f, dir.Name("no/such/folder/x_mqc.json")), testing::ExitedWithCode(1),
              "FATAL error: .*x_mqc.json.*No such file or directory");
}

// A run that fails, or that a signal ends, leaves no temporary file behind.
TEST(WholeFile, ARunEndingOtherwiseLeavesNoTemporaryFile) {
  for (int how : {0, SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      wholefile_t f;
      WholeFileOpen(&f, dir.Name("page.html"));
      if (Entries(dir.path) != 1) _exit(3);  // the temporary file must be there
      if (how != 0) raise(how);
      exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (how == 0)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << status;
    EXPECT_EQ(Entries(dir.path), 0) << "signal " << how;
  }
}

}  // namespace
