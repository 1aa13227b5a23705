// Checks of a run's files made before any work, and the set-up of inputs that can
// be read only once.
#ifndef OVSIFT_RUNFILES_H
#define OVSIFT_RUNFILES_H

#include <cstdio>
#include <string>
#include <vector>

// A file of the run and the option that names it (an output named from the
// `ovlout` prefix belongs to "ovlout").
struct runfile_t {
  std::string name;
  const char *option;  // without its dashes
};

// Refuses, before anything is written, an output name that names one of the input
// files (the same file, whatever the path that leads to it): exit status 1, with a
// message that names both files and their options, and asks for another value of the
// output's option.
void CheckOutputsAgainstInputs(const std::vector<runfile_t> &outputs,
                               const std::vector<runfile_t> &inputs);

// Refuses (exit status 1) two inputs read from standard input ("-"), or two inputs
// that are the same pipe or FIFO: its data can go to one of them only.
void RefuseSharedStandardInput(const std::vector<std::string> &inputs);

// Makes sure every output can be created: a temporary file is created and removed
// in its folder. Otherwise ends the process with status 1, naming the output and
// giving the system's reason.
void CheckOutputsCreatable(const std::vector<std::string> &outputs);

// The overlap input is read by several passes: when it is a pipe, a FIFO or "-",
// its first reading copies it to a temporary file in $TMPDIR when that is set, else
// in the folder of the outputs (that of `ovlout`), which later passes read. The
// folder is checked now, like the outputs. A regular file must stay unchanged
// through the run: a later pass over a changed file ends it with an error.
void DeclareOverlapInputReadAgain(const char *ovlin, const char *ovlout);

// An output written whole at the end of the run (the page, the MultiQC files): opened
// at the start through the stream layer, under a temporary name in its folder that is
// removed if the run ends any other way (an error exit or a signal), so that a
// folder that cannot take it fails the run before any work.
struct wholefile_t {
  std::string path;     // empty: not asked for
  FILE *out = nullptr;  // open from WholeFileOpen to WholeFileWrite
};

// Opens the temporary file of `path` (nothing when `path` is empty). Ends the process
// with status 1 and a message naming the file when it cannot be created.
void WholeFileOpen(wholefile_t *f, const std::string &path);

// Writes `text` to an open file, closes it and renames it to its name; nothing when
// it is not open. A write, close or rename failure ends the process with status 1 and
// a message naming the file.
void WholeFileWrite(wholefile_t *f, const std::string &text);

#endif
