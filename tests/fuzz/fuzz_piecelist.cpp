// The reading of a list of overlap files against a plain reading of its rules: one
// path a line, blank lines and lines beginning with '#' skipped, relative paths
// taken from the list's folder; "-", another list or a piece that is missing or no
// readable file ends the process with status 1 and one message naming the list and
// the line; so does a list without pieces. The list sits in a folder that holds two
// pieces ("a.ovl", "b.paf") and a folder ("dir").
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "piecelist.h"

namespace {

const char *const kOp = "ReadPieceList/FATAL error: ";

struct expected_t {
  std::vector<piece_t> pieces;
  std::string message;  // empty when the list is accepted
};

expected_t Reference(const std::string &text, const std::string &list, const std::string &folder) {
  expected_t e;
  auto fault = [&](long long line, const std::string &what) {
    e.message = kOp + ("line " + std::to_string(line) + " of the list of overlap files >" + list +
                       "<: " + what + "\n");
    return e;
  };
  long long lineno = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    lineno++;
    if (line.find_first_not_of(" \t\r\v\f") == std::string::npos || line[0] == '#') continue;
    if (line.find('\0') != std::string::npos) return fault(lineno, "a path cannot hold a zero byte");
    if (line == "-") return fault(lineno, "standard input (-) cannot be a piece");
    if (line[0] == '@' || (line.size() >= 5 && line.substr(line.size() - 5) == ".fofn"))
      return fault(lineno, "a list (>" + line + "<) cannot be a piece");
    std::string path = line[0] == '/' ? line : folder + "/" + line;
    struct stat st;
    std::string why;
    if (stat(path.c_str(), &st) != 0) why = strerror(errno);
    else if (S_ISDIR(st.st_mode)) why = "it is a folder";
    else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) why = "it is not a file";
    if (!why.empty())
      return fault(lineno, "the overlap file >" + path + "< cannot be read (" + why + ")");
    e.pieces.push_back({path, lineno});
  }
  if (e.pieces.empty())
    e.message = std::string(kOp) + "the list of overlap files >" + list + "< names no overlap file\n";
  return e;
}

std::string Describe(const std::vector<piece_t> &pieces) {
  std::string s;
  for (const piece_t &p : pieces) s += "{" + fuzz::Show(p.path) + "," + std::to_string(p.line) + "}";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string folder;
  if (folder.empty()) {
    std::string a = fuzz::WriteScratchFile("a.ovl", reinterpret_cast<const uint8_t *>("x"), 1);
    fuzz::WriteScratchFile("b.paf", nullptr, 0);
    folder = a.substr(0, a.rfind('/'));
    mkdir((folder + "/dir").c_str(), 0700);
  }
  std::string list = fuzz::WriteScratchFile("pieces.fofn", data, size);
  std::string text(reinterpret_cast<const char *>(data), size);
  expected_t want = Reference(text, list, folder);
  std::vector<piece_t> pieces;
  fuzz::outcome_t got = fuzz::Run([&] { pieces = ReadPieceList(list); });
  fuzz::ReleaseAfterExit();
  const std::string input = "list >" + fuzz::Show(text) + "<\n";
  if (want.message.empty()) {
    if (got.exited) fuzz::Fail(input + "refused (status " + std::to_string(got.status) + "): " + got.err);
    if (Describe(pieces) != Describe(want.pieces))
      fuzz::Fail(input + "read      " + Describe(pieces) + "\nreference " + Describe(want.pieces));
    if (!got.err.empty()) fuzz::Fail(input + "wrote >" + got.err + "<");
    return 0;
  }
  if (!got.exited || got.status != 1 || got.err != want.message)
    fuzz::Fail(input + "exited " + std::to_string(got.exited) + " status " + std::to_string(got.status) +
               " >" + fuzz::Show(got.err) + "<\nexpected status 1 >" + fuzz::Show(want.message) + "<");
  return 0;
}
