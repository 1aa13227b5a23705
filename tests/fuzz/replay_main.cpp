// Replays inputs through a harness without libFuzzer: every file named on the
// command line, and every file of every folder named there (sorted by name), is
// handed to LLVMFuzzerTestOneInput once. A harness that disagrees aborts the run,
// naming the input. The replay fails when a name is neither a file nor a folder, when
// a folder holds no input, and when an input ends in the harness without a call into
// the code under test (fuzz::CallsMade does not move): a replay that tested nothing
// is not a pass.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

std::string g_current;

void NameTheInput() { fprintf(stderr, "while replaying %s\n", g_current.c_str()); }

// The input files a name stands for; false when it is neither a file nor a folder.
bool Inputs(const std::string &path, std::vector<std::string> *files) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    files->push_back(path);
    return true;
  }
  DIR *d = opendir(path.c_str());
  if (d == nullptr) return false;
  for (struct dirent *e = readdir(d); e != nullptr; e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string f = path + "/" + e->d_name;
    if (stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files->push_back(f);
  }
  closedir(d);
  std::sort(files->begin(), files->end());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(NameTheInput);
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; i++) {
    std::vector<std::string> files;
    if (!Inputs(argv[i], &files)) {
      fprintf(stderr, "replay: %s is neither a file nor a folder that can be read\n", argv[i]);
      return 1;
    }
    if (files.empty()) {
      fprintf(stderr, "replay: %s holds no input\n", argv[i]);
      return 1;
    }
    long long calls = 0;
    for (const std::string &f : files) {
      std::ifstream in(f, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.eof() && in.fail()) {
        fprintf(stderr, "replay: cannot read %s\n", f.c_str());
        return 1;
      }
      g_current = f;
      fuzz::SetInputName(f.c_str());
      const long long before = fuzz::CallsMade();
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), data.size());
      if (fuzz::CallsMade() == before) {
        fprintf(stderr, "replay: %s reached no call of the code under test\n", f.c_str());
        return 1;
      }
      calls += fuzz::CallsMade() - before;
    }
    fprintf(stderr, "replayed %zu inputs from %s, every one into the code under test (%lld calls)\n",
            files.size(), argv[i], calls);
  }
  return 0;
}
