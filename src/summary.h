// What a run did, stage by stage: the reads and overlaps the table holds after each
// stage, what each stage removed, its time, the files written, and the run's clock;
// printed at the end of the run as lines that begin "Summary: ", and handed to the
// JSON report (report.h).
//
// The driver marks the start of each stage (SummaryLoading, then SummaryStage) and of
// each output it writes (SummaryOutput); a stage lasts until the next mark, and its
// counts are taken from the table then:
//   reads held     = reads present (seqlen != 0) and not removed (status != -1): after
//                    a stage that ends with a compaction, the "# sequences=" count;
//   overlaps held  = list entries of positive length, of reads held, whose partner is
//                    held: the overlaps a dump written at that point would copy.
// The loading row counts every read with a loaded overlap and every loaded overlap
// ("# ovl loaded"); the first compaction removes the absent reads and those left
// without an overlap at one end.
#ifndef OVSIFT_SUMMARY_H
#define OVSIFT_SUMMARY_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

enum { RUN_FINISHED = 0, RUN_STOPPED = 1 };

// Starts the run's clock and keeps the command line. Call first.
void SummaryBegin(int argc, char **argv);

// Marks the start of the overlap loading (the first row).
void SummaryLoading(const seqovl_t *table, uint32_t max);

// Closes the running stage (if any) with the table's counts and starts the stage
// `name`.
void SummaryStage(const char *name, const seqovl_t *table, uint32_t max);

// Closes the running stage (if any) and marks the writing of the file `path`.
void SummaryOutput(const char *path);

// The lines that the writer of the output marked last wrote, and the overlap lines
// among them. Counted as they are written: the file is never read back (it can be a
// named pipe, or gigabytes long).
void SummaryOutputWritten(long long lines, long long overlaps);

// Ends the run: closes the running stage, prints the
// summary on standard error and, when one was asked for, writes the report. Does
// nothing unless SummaryBegin was called. `outcome`: RUN_FINISHED, or RUN_STOPPED when
// no read survives a compaction.
void SummaryFinish(int outcome);

// Reads and overlaps held (see above); `loading` selects the loading row's counts.
void SummaryCounts(const seqovl_t *table, uint32_t max, bool loading, long long *reads,
                   long long *overlaps);

// The run's resources: wall time since SummaryBegin, CPU time of the process and of
// its waited-for children (compression programs), peak resident memory.
struct runclock_t {
  double wall, user, system, children_user, children_system;
  double peak_mb, children_peak_mb;  // ru_maxrss in MB
};
runclock_t SummaryClock(void);

// The record kept so far (for the report).
const std::vector<std::string> &SummaryCommandLine(void);
const std::vector<stagerow_t> &SummaryStages(void);
const std::vector<outputrow_t> &SummaryOutputs(void);

// Prints the summary lines: the stage table, one line per output file (its lines and,
// for an overlap file, its overlap lines; "not written" for one whose writer did not
// finish), then one line of times and memory.
void PrintSummary(FILE *out, const std::vector<stagerow_t> &rows,
                  const std::vector<outputrow_t> &outputs, const runclock_t &clock);

// Forgets everything recorded (for tests).
void SummaryReset(void);

#endif
