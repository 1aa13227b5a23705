// Temporary files for tests: a fresh folder per test, removed afterwards.
#ifndef OVSIFT_TESTS_TEST_FILES_H
#define OVSIFT_TESTS_TEST_FILES_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Owns one folder for as long as the object lives; helpers take it by reference, because a copy
// would remove the folder when it is destroyed.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer.
    std::string pattern = ::testing::TempDir() + "ovsift_XXXXXX";
    char *made = mkdtemp(&pattern[0]);
    if (made == nullptr) abort();
    path = made;
  }
  // A death test's child that ends through exit() does not run this for local objects, so the
  // parent keeps its files.
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string Name(const std::string &name) const { return path + "/" + name; }
  // Binary mode keeps "\r\n" as given; an existing file is replaced.
  std::string Write(const std::string &name, const std::string &text) const {
    std::ofstream out(Name(name), std::ios::binary);
    out << text;
    return Name(name);
  }
  // An empty file, a folder: their paths.
  std::string Touch(const std::string &name) const { return Write(name, ""); }
  std::string Mkdir(const std::string &name) const {
    if (mkdir(Name(name).c_str(), 0755) != 0) abort();
    return Name(name);
  }
  bool Exists(const std::string &name) const {
    struct stat st;
    return stat(Name(name).c_str(), &st) == 0;
  }
  // Takes a full path, not a name within the folder; a file that cannot be opened reads as empty
  // text.
  static std::string Read(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Entries of a folder, hidden ones aside.
inline int CountEntries(const std::string &folder) {
  // An empty folder gives 0, one that cannot be opened -1.
  int n = 0;
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) return -1;
  while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

#endif
