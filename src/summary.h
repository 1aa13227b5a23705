// What a run did, stage by stage: the reads and overlaps the table holds after each
// stage, what each stage removed, its time, the files written, and the run's clock;
// printed at the end of the run as lines that begin "Summary: ", and handed to the
// JSON report (report.h).
//
// The driver marks the start of each stage (SummaryLoading, then SummaryStage) and of
// each output it writes (SummaryOutput); a stage lasts until the next mark (or
// SummaryClose), and its counts are taken from the table then:
//   reads held     = reads present (seqlen != 0) and not removed (status != kRemoved): after
//                    a stage that ends with a compaction, the "# sequences=" count;
//   overlaps held  = list entries of positive length, of reads held, whose partner is
//                    held: the overlaps a dump written at that point would copy.
// The loading row counts every read with a loaded overlap and every loaded overlap
// ("# ovl loaded"); the first compaction removes the absent reads and those left
// without an overlap at one end.
//
// The summary also accounts for the input: the reads of the FASTA file (their bases,
// and those shorter than --minseqlen), and every overlap line read: blank, end marker,
// set aside by a loading rule, reaching neither end of its query, or loaded.
#ifndef OVSIFT_SUMMARY_H
#define OVSIFT_SUMMARY_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "overlap_reader.h"
#include "readtable.h"

struct stagerow_t {
  std::string name;
  long long reads;             // reads held after the stage
  long long overlaps;          // overlaps held after the stage
  long long reads_removed;     // by the stage; -1 for the loading row
  long long overlaps_removed;  // by the stage; -1 for the loading row
  double seconds;              // wall time from the stage's mark to the next one
};

struct outputrow_t {
  std::string name;
  double seconds;      // wall time from its mark to the next one
  long long lines;     // lines written; -1 until its writer has finished it
  long long overlaps;  // overlap lines (lines less a closing "---" marker line)
};

// The reads of the FASTA file.
struct fastacounts_t {
  long long reads = 0;
  long long bases = 0;
  long long short_reads = 0;  // shorter than --minseqlen
  int minseqlen = 0;
};

// What the summary keeps of a run.
struct summary_t {
  double start = 0;  // monotonic clock at SummaryBegin
  double mark = 0;   // clock at the last mark
  int open = 0;      // 0 nothing running, 1 a stage, 2 an output being written
  bool open_loading = false;
  // The running stage left the lists clean, with these counts (SummaryListsClean); -1:
  // not said.
  long long clean_reads = -1, clean_overlaps = -1;
  long long held_dropped = -1;  // SummaryHeldDropped: said by the running stage
  const seqovl_t *table = nullptr;  // counted at the end of each stage
  uint32_t max = 0;
  int threads = 1;
  std::vector<std::string> argv;
  std::vector<stagerow_t> stages;
  std::vector<outputrow_t> outputs;
  bool have_fasta = false;
  fastacounts_t fasta;
  bool have_load = false;
  loadcounts_t load;
  bool anchors = false;  // the load had an anchor test
};

enum { RUN_FINISHED = 0, RUN_STOPPED = 1 };

// Starts the run's clock and keeps the command line.
void SummaryBegin(summary_t *s, int argc, char **argv);

// Marks the start of the overlap loading (the first row), on the table that the
// stages' counts are taken from, counted with `threads` threads.
void SummaryLoading(summary_t *s, const seqovl_t *table, uint32_t max, int threads);

// Closes the running stage (if any) with the table's counts and starts the stage
// `name`.
void SummaryStage(summary_t *s, const char *name);

// Closes the running stage (if any) and marks the writing of the file `path`.
void SummaryOutput(summary_t *s, const char *path);

// The lines that the writer of the output marked last wrote, and the overlap lines
// among them. Counted as they are written: the file is never read back (it can be a
// named pipe, or gigabytes long).
void SummaryOutputWritten(summary_t *s, long long lines, long long overlaps);

// Closes what runs (a stage gets the table's counts).
void SummaryClose(summary_t *s);

// The running stage ended with a compaction that left the lists clean
// (CompressListOfOverlaps): the compaction's own counts, the reads that survive it and
// the overlaps of their lists, are the stage's counts.
void SummaryListsClean(summary_t *s, long long reads, long long overlaps);

// The running stage removed no read and dropped `n` held overlaps (stagedone_t): its
// counts are those of the row before it, less `n` overlaps.
void SummaryHeldDropped(summary_t *s, long long n);

// Reads and overlaps held (see above); `loading` selects the loading row's counts.
// `clean`: every overlap in the lists of a read held is held (after a clean
// compaction), so that the lists' sizes give the count.
void SummaryCounts(const seqovl_t *table, uint32_t max, bool loading, long long *reads,
                   long long *overlaps, int threads = 1, bool clean = false);

// The run's resources: wall time since SummaryBegin, CPU time of the process and of
// its waited-for children (compression programs), peak resident memory.
struct runclock_t {
  double wall, user, system, children_user, children_system;
  double peak_mb, children_peak_mb;  // ru_maxrss in MB
};
runclock_t SummaryClock(const summary_t &s);

// Prints the summary lines: the input's accounting, the stage table, one line per
// output file (its lines and, for an overlap file, its overlap lines; "not written"
// for one whose writer did not finish), then one line of times and memory.
void PrintSummary(FILE *out, const summary_t &s, const runclock_t &clock);

#endif
