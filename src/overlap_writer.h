// Writing overlap files: a copy of the lines of an overlap file whose overlaps the
// read table still holds, in the input's order and text.
#ifndef OVSIFT_OVERLAP_WRITER_H
#define OVSIFT_OVERLAP_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "ovlfile.h"
#include "ovlpass.h"
#include "readtable.h"

// Which overlaps a dump writes: those selected by validation (flag 1), or every one
// still held whatever its flag (the run's dumps).
enum dumpmode_t {
  DUMP_SELECTED = 0,
  DUMP_ALL = 2,
};

// Re-reads the input and writes to `outpath` every line whose overlap is still in
// the table (a PAF record: when the overlaps of the lines it stands for all are): not
// a containment line, identity >= minpci, length >= minovl, both reads not removed,
// and an entry of the query's end list (chosen as the loader chooses it) with the
// same target, length and pci (and, unless mode is DUMP_ALL, flag 1). When the input
// holds an end-of-file marker line, the output ends with it (once, for the pieces
// of a list). Each written line ends with a line feed. Writes "%s dumped\n" with
// outpath at the end.
struct dumpcount_t {
  long long lines;     // lines written
  long long overlaps;  // overlap lines among them (all but the marker)
};
dumpcount_t DumpOverlaps(const ovlinput_t &input, seqovl_t *table, uint32_t max, const char *outpath,
                         int minovl, float minpci, int mode, const passopts_t &pass = passopts_t{});

// The same from one file of FALCON lines.
dumpcount_t DumpOverlaps(const char *inpath, seqovl_t *table, uint32_t max, const char *outpath,
                         int minovl, float minpci, int mode,
                         const passopts_t &pass = passopts_t{});

// Whether the end list `list` of the query of `probe` holds its overlap: an entry with
// its target (not removed), its length and pci (and, unless mode is DUMP_ALL, flag 1).
bool HoldsOverlap(const seqovl_t *table, const ovlline_t *probe, const ovllist_t *list, int mode);

// Searches one end list for the line's overlap and, at the first match, appends the
// line and a line feed to `out`. Returns 1 when the line was appended.
int DumpOverlapsOneEnd(std::string *out, const char *line, size_t len, const seqovl_t *table,
                       const ovlline_t *probe, const ovllist_t *list, int mode);

#endif
