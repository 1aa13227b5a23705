// The run report (--report FILE): the facts of the summary (summary.h) as one JSON
// object: version, command line, the settings as used, the inputs, the input's
// accounting, one entry per stage, the outputs, the removed reads counted by stage
// and rule, the followed reads (--explain), memory, times and the outcome. The README
// lists its fields.
//
// The report is never half-written: ReportOpen creates a temporary file next to it
// (so that a folder that cannot take it fails the run before any work), ReportWrite
// fills it and renames it to its name; a run that ends any other way (an error exit,
// SIGINT, SIGTERM, SIGHUP) removes the temporary file, as it does those of the other
// outputs (general/tempfiles.h).
#ifndef OVSIFT_REPORT_H
#define OVSIFT_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "distributions.h"
#include "removals.h"
#include "summary.h"

// The option that names the report file (valued).
#define OVSIFT_REPORT_OPTION "report"

// One setting as the run uses it.
struct reportsetting_t {
  std::string name;
  enum { INT, FLOAT, TEXT, FLAG, NONE } kind;
  long long i;
  float f;
  std::string text;
};

// One input file: its role ("reads", "overlaps", "anchor regions"), name, size in
// bytes (-1 when unknown) and compression ("none", "gzip", "bzip2", "xz", "zstd").
struct reportinput_t {
  std::string role, name;
  long long bytes;
  std::string compression;
};

// The report being built.
struct report_t {
  std::string path;      // empty: no report asked for
  FILE *out = nullptr;   // open from ReportOpen to ReportWrite
  bool done = false;
  std::vector<reportsetting_t> settings;
  std::vector<reportinput_t> inputs;
};

// Asks for a report named `path` (nothing happens when it is null): opens it through
// the stream layer, under a temporary name that is removed if the run ends before
// ReportWrite (exit or signal). Ends the process with status 1 and a message naming
// the file when it cannot be created.
void ReportOpen(report_t *r, const char *path);

// Refuses a report name (or that of another file asked for by `option`, called
// `what` in the message) that names one of `outputs` (the same name in the same
// folder, whatever the path, or the same file): ends the process with status 1 and a
// message, before anything is written.
void ReportRefuseOutputName(const char *path, const std::vector<std::string> &outputs,
                            const char *option = OVSIFT_REPORT_OPTION, const char *what = "report");

// The settings as the run uses them, in the order given.
void ReportSettingInt(report_t *r, const char *name, long long value);
void ReportSettingFloat(report_t *r, const char *name, float value);  // as its shortest decimal
void ReportSettingText(report_t *r, const char *name, const char *value);  // null: not given
void ReportSettingFlag(report_t *r, const char *name, bool value);

// A setting's value as a reader sees it: a number (a decimal one as its shortest
// decimal: "97.5"), "true" or "false", a text as given, or "none".
std::string SettingValueText(const reportsetting_t &s);

// An input file of the role; its size and compression are found now.
void ReportInput(report_t *r, const char *role, const char *path);

// What the report says besides the settings and inputs.
struct reportrun_t {
  const summary_t *summary = nullptr;
  const removals_t *removals = nullptr;      // null: no removal counts, no followed reads
  const removalcounts_t *counts = nullptr;   // the removal table's counts
  const rundists_t *dists = nullptr;         // null: no histograms
  int outcome = RUN_FINISHED;
  runclock_t clock = {};
};

// The report's JSON text.
std::string ReportJson(const report_t &r, const reportrun_t &run);

// One histogram as the report writes it: "title", "unit", "thresholds" (option and
// value), "total", "below" and "above" (values outside the bins shown), "edges" and
// "counts" of the bins worth showing (HistShownBins): bin i from edges[i] to
// edges[i + 1]. Its JSON text, indented as in the report.
std::string HistogramJson(const histview_t &v);

// When a report was asked for: writes the JSON text to the temporary file and renames
// it to the report's name. A write, close or rename failure ends the process with
// status 1 and a message naming the file.
void ReportWrite(report_t *r, const reportrun_t &run);

#endif
