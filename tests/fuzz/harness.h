// Support shared by the fuzz harnesses: calling code that may end the process,
// with its standard error captured, and cleaning up after it when it did.
//
// A harness defines LLVMFuzzerTestOneInput. It is linked either with libFuzzer
// (clang, -fsanitize=fuzzer) or with replay_main.cpp, which feeds it the files of the
// committed corpora (any compiler).
#ifndef OVSIFT_TESTS_FUZZ_HARNESS_H
#define OVSIFT_TESTS_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// What a call did.
struct outcome_t {
  bool exited;      // it ended through ExitProcess (the end was caught)
  int status;       // the exit status, when it exited
  std::string err;  // everything it wrote through the stderr stream
};

// Calls fn() with the stderr stream of the C library pointed at a memory file and
// the process's deliberate ends (ExitProcess) turned into a return. The sanitizers
// and libFuzzer keep writing to the real standard error.
//
// While fn runs, the heap blocks it allocates are recorded (when a sanitizer runtime
// provides allocation hooks). After a caught exit the caller must call
// ReleaseAfterExit before the next Run.
outcome_t Run(const std::function<void()> &fn);

// After a caught exit: closes the stdio streams that the call left open and frees
// the heap blocks it allocated and left behind, except those in `keep` (blocks that
// the harness still reaches and releases itself, e.g. the buffer of a vector it
// passed in). Does nothing after a call that returned.
void ReleaseAfterExit(const std::vector<const void *> &keep = {});

// Calls fn() in a child process, its stderr stream captured and its end through
// ExitProcess the child's end: for code that starts programs of its own and keeps
// records of them (a compressed input read through its decompressor), which a caught
// end in this process would leave behind. fn returns a description of what the call
// gave, handed back through *result when it returned. A sanitizer error or a signal
// in the child fails the harness.
outcome_t RunInChild(const std::function<std::string()> &fn, std::string *result);

// Counts a call into the code under test that a harness makes itself, without Run or
// RunInChild (code that never ends the process).
void CountCall();

// Calls into the code under test so far (Run, RunInChild, CountCall): the replay
// checks that every input reached that code.
long long CallsMade();

// Decompresses the file `path`, of compression format `kind` (general/compression.h),
// with the format's reference program (gzip, bzip2, xz, zstd): its output in *text;
// returns whether the program succeeded (the archive is whole).
bool ReferenceDecompress(int kind, const std::string &path, std::string *text);

// `err` without the line that announces the decompressor of `path` ("Note:
// decompressing PATH with PROGRAM"), which must be its first; sets *announced.
std::string WithoutDecompressorNote(const std::string &err, const std::string &path,
                                    bool *announced);

// Whether a reader refused the damaged archive `path` as it must: status 1 and a
// message naming the file; the decompressor's failure when the reference program gave
// no text (`plain`) before it failed (else a fault in that text may come first).
bool DamagedArchiveRefused(const outcome_t &got, const std::string &path, const std::string &plain);

// Writes `data` into the harness's scratch file named `name` (in a private folder,
// created on first use) and returns its path.
std::string WriteScratchFile(const char *name, const uint8_t *data, size_t size);

// Reports a disagreement on the real standard error, with the input being replayed
// when there is one, and aborts (libFuzzer then keeps the input as a crash).
[[noreturn]] void Fail(const std::string &what);

// Name of the input being replayed (replay_main sets it), for Fail's report.
void SetInputName(const char *name);

// Escapes bytes for a readable report.
std::string Show(const std::string &bytes);

}  // namespace fuzz

#endif
