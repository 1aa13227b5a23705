// The run report (--report FILE): the facts of the summary (summary.h) as one JSON
// object: version, command line, the settings as used, the inputs, one entry per
// stage, the outputs, memory, times and the outcome. The README lists its fields.
//
// The report is never half-written: ReportOpen creates a temporary file next to it
// (so that a folder that cannot take it fails the run before any work), ReportWrite
// fills it and renames it to its name; a run that ends any other way (an error exit,
// SIGINT, SIGTERM, SIGHUP) removes the temporary file, as it does those of the other
// outputs (general/tempfiles.h).
#ifndef OVSIFT_REPORT_H
#define OVSIFT_REPORT_H

#include <string>
#include <vector>

#include "summary.h"

// The option that names the report file (valued).
#define OVSIFT_REPORT_OPTION "report"

// Asks for a report named `path` (nothing happens when it is null): creates the
// temporary file "<path>.<pid>.tmp". Ends the process with status 1 and a message
// naming the file when it cannot be created.
void ReportOpen(const char *path);

// Refuses a report name that names one of `outputs` (the same name in the same
// folder, whatever the path, or the same file): ends the process with status 1 and
// a message, before anything is written.
void ReportRefuseOutputName(const char *path, const std::vector<std::string> &outputs);

// The settings as the run uses them, in the order given.
void ReportSettingInt(const char *name, long long value);
void ReportSettingFloat(const char *name, float value);  // as its shortest decimal
void ReportSettingText(const char *name, const char *value);  // null: not given
void ReportSettingFlag(const char *name, bool value);

// An input file: its role ("reads", "overlaps", "anchor regions"), name, size in
// bytes and compression ("none", "gzip", "bzip2", "xz", from the name).
void ReportInput(const char *role, const char *path);

// The report's JSON text for the run recorded so far (summary.h) and `outcome`.
std::string ReportJson(int outcome, const runclock_t &clock);

// When a report was asked for: writes the JSON text to the temporary file and renames
// it to the report's name. A write, close or rename failure ends the process with
// status 1 and a message naming the file.
void ReportWrite(int outcome, const runclock_t &clock);

// Forgets the settings and inputs recorded (for tests).
void ReportReset(void);

#endif
