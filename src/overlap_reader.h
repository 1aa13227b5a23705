// Loading an overlap file into the read table.
#ifndef OVSIFT_OVERLAP_READER_H
#define OVSIFT_OVERLAP_READER_H

#include <cstdint>
#include <functional>
#include <vector>

#include "histogram.h"
#include "ovlfile.h"
#include "ovlpass.h"
#include "readtable.h"
#include "removals.h"

// How a load runs: the filtering load of the run, the same with the anchor test, or
// the coverage load of the anchor computation.
enum loadmode_t {
  LOAD_MODE_FILTER = 0,
  LOAD_MODE_COVERAGE = 1,
  LOAD_MODE_ANCHORS = 2,
};

// Why the load skips a line: the loading rules of the removal record (removals.h), in
// the order they are tried; LOAD_KEPT when it is loaded.
enum {
  LOAD_KEPT = RULE_NONE,
  LOAD_SHORT_QUERY = RULE_SHORT_QUERY,       // query length below minseqlen
  LOAD_SHORT_TARGET = RULE_SHORT_TARGET,     // target length below minseqlen
  LOAD_CONTAINMENT = RULE_CONTAINMENT,       // containment line
  LOAD_NO_ANCHOR = RULE_NO_ANCHOR,           // fewer than spemode of the two reads touch an anchor region
  LOAD_LOW_IDENTITY = RULE_LOW_IDENTITY,     // identity below minpci
  LOAD_NEGATIVE_WING = RULE_TARGET_OVERHANG, // target coordinates beyond the target
  LOAD_SHORT_OVERLAP = RULE_SHORT_OVERLAP,   // overlap length below minovl
  LOAD_OTHER_SLICE = kRuleCount,             // coverage load: the two reads lie in different slices
};

// The thresholds of one load.
struct loadfilter_t {
  int mode;        // a loadmode_t
  int minovl;
  int minseqlen;
  float minpci;
  int spemode;
  UT_array **regions;  // anchor regions (LOAD_MODE_ANCHORS)
};

// The first rule of the load that `o` fails, or LOAD_KEPT. The filtering loads apply,
// in order: both read lengths >= minseqlen, no containment line, (with anchors) the
// anchor test, identity >= minpci, target overhang >= 0, overlap length >= minovl.
// The coverage load keeps lines between reads of the same slice with overlap length
// >= minovl.
int LoadRejection(const ovlline_t &o, const loadfilter_t &f, const seqovl_t *table);

// The lines of an overlap file by what the load did with them: every line is one of
// blank, marker, set aside by a loading rule, or loaded (`neither` of them reaching
// neither end of their query).
struct loadcounts_t {
  long long lines = 0;
  long long blank = 0;               // white space only
  long long markers = 0;             // end-of-file marker lines
  long long rule[kLoadRules] = {};   // set aside by each loading rule (by rule_t order;
                                     // the RULE_NEITHER_END slot stays 0: see `neither`)
  long long loaded = 0;              // "# ovl loaded": lines accepted
  long long neither = 0;             // accepted lines that reach neither end (not in a list)
  // PAF: records read, records of a read with itself, lines not made for reaching
  // neither end of their query, records naming a read not among the names (set
  // aside). `lines` then counts the lines the records made (and blank lines).
  long long records = 0, selfs = 0, internal = 0, unknown = 0;
  // Every overlap line (blank and marker lines aside), whatever the load did with it:
  histogram_t identity = HistNew(HIST_IDENTITY);  // by identity (the hundredths kept as pci)
  histogram_t length = HistNew(HIST_LOG);         // by overlap length (query end - query start)
};

// What the run's load gathers besides the table; every member may be null.
struct loadextras_t {
  const std::vector<bool> *infasta = nullptr;  // the reads of the FASTA file (one per identifier)
  std::vector<bool> *absent = nullptr;         // out: reads that lines name and the FASTA lacks
  containments_t *containments = nullptr;  // out: the file's containment lines
  // out: the runs of records of each query read (ovlpass.h), when the input is one
  // regular file read as it is; as many as a quarter of the lines and 64 k more, the
  // first runs of a file of many short ones.
  hugevector_t<linerun_t> *runs = nullptr;
  bool *kept = nullptr;                        // out: whether `containments` holds them all
  removals_t *removals = nullptr;              // the removal record
  loadcounts_t *counts = nullptr;              // out
  bool histograms = true;                      // counts' histograms filled (false: left empty)
  // PAF: makes room for the reads that records name and the reads lack (`extra`, in
  // order of first appearance, to be numbered after the reads'): sets *max and
  // returns the table, grown. Without it, such records are set aside and counted.
  std::function<seqovl_t *(const readnames_t &extra, uint32_t *max)> grow;
};

// Loads the overlaps of `path` into the end lists of their query reads, in file
// order. A line is filed at the query's 3' end when it reaches the query's last
// base, else at its 5' end when it starts at 0; otherwise (filtering loads) the query
// read is removed and the line counted as unexpected (coverage load: filed at the 5'
// end). Writes "LoadOverlaps" progress, "Mode = %d", "# unexpected format: %d" and
// "# ovl loaded: %lld" on standard error. Ends the process on a malformed line or a
// read outside 0..max. With `x->infasta`, also warns once about the reads that
// overlap lines name and the FASTA file lacks. With `x->containments`, the file's
// containment lines are kept there in file order, unless they outnumber the loaded
// overlaps by more than kMaxExtraContainments (a file of little else): then it is
// left empty and *x->kept set to false, so that the file is read again for them.
void LoadOverlaps(const ovlinput_t &input, seqovl_t *table, uint32_t max, const loadfilter_t &f,
                  const passopts_t &pass = passopts_t{}, loadextras_t *x = nullptr);

// The same over one file of FALCON lines.
void LoadOverlaps(const char *path, seqovl_t *table, uint32_t max, const loadfilter_t &f,
                  const passopts_t &pass = passopts_t{}, loadextras_t *x = nullptr);

const size_t kMaxExtraContainments = 1 << 20;

#endif
