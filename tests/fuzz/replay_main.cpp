// Replays inputs through a harness without libFuzzer: every file named on the
// command line, and every file of every folder named there (sorted by name), is
// handed to LLVMFuzzerTestOneInput once. A harness that disagrees aborts the run,
// naming the input. A folder that does not exist holds no input.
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

std::vector<std::string> Inputs(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) return {path};
  std::vector<std::string> files;
  DIR *d = opendir(path.c_str());
  if (d == nullptr) return {};
  for (struct dirent *e = readdir(d); e != nullptr; e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string f = path + "/" + e->d_name;
    if (stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(f);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char **argv) {
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(NameTheInput);
  for (int i = 1; i < argc; i++) {
    std::vector<std::string> files = Inputs(argv[i]);
    for (const std::string &f : files) {
      std::ifstream in(f, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.eof() && in.fail()) {
        fprintf(stderr, "replay: cannot read %s\n", f.c_str());
        return 1;
      }
      g_current = f;
      fuzz::SetInputName(f.c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    }
    fprintf(stderr, "replayed %zu inputs from %s\n", files.size(), argv[i]);
  }
  return 0;
}
