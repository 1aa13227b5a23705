// The overlap input of a run: one file, or the files ("pieces") of a list (--ovlin
// @LIST, --ovlin LIST.fofn) read in list order as if concatenated; in FALCON's
// 13-field format or as minimap2's PAF (paf.h), every piece in the same one.
#ifndef OVSIFT_OVLINPUT_H
#define OVSIFT_OVLINPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "readnames.h"

enum ovlformat_t { OVLFORMAT_FALCON = 0, OVLFORMAT_PAF = 1 };

struct ovlinput_t {
  std::string name;                 // as given (--ovlin)
  bool list = false;                // the pieces of a list
  std::vector<std::string> pieces;  // the files, in reading order (the one file when no list)
  ovlformat_t format = OVLFORMAT_FALCON;
  int32_t endslack = 100;           // PAF: --endslack
  const readnames_t *names = nullptr;  // PAF: the reads' names, numbered (the FASTA's first)
};

// One file of FALCON lines.
ovlinput_t FalconFile(const char *path);

// The input that --ovlin names: a list's pieces (read now: a faulty list ends the
// process with status 1 and a message naming the list and the line), or the one
// file. Opens nothing else.
ovlinput_t ResolveOverlapInput(const char *ovlin, int32_t endslack);

// Sets the input's format: `forced` ("falcon", "paf") or, when null, found from the
// first line of each piece that is not blank (each piece opened once through the
// stream layer): PAF when it has at least 12 tab-separated fields of PAF's column
// types (IsPafLine), FALCON otherwise. Pieces of different formats end the process
// with status 1, naming one piece of each. An empty piece takes the others' format.
void FindOverlapFormat(ovlinput_t *in, const char *forced);

// The line that says how the input is read ("Note: overlaps read as ...").
std::string OverlapInputNote(const ovlinput_t &in);

// The extension of overlap outputs for the input's format: ".ovl" or ".paf".
const char *OverlapExtension(const ovlinput_t &in);

#endif
