// The run as MultiQC custom content (--multiqc NAME_mqc.json). MultiQC takes a file
// whose name ends in "_mqc.json" as one plot or table, so the run writes two:
//   NAME_mqc.json           a table of the run's main figures (reads and overlap
//                           lines in, held at the end, removed; the thresholds; time
//                           and memory);
//   NAME_removals_mqc.json  a bar graph of the reads removed, by the stage they left
//                           in.
// Both belong to one section, "ovsift". The run is one sample, named by NAME without
// its folder, so that the files of several runs in one folder (which have different
// names) make one row and one bar each, side by side.
#ifndef OVSIFT_MULTIQC_H
#define OVSIFT_MULTIQC_H

#include <string>

#include "report.h"

// The option that names the MultiQC file (valued).
#define OVSIFT_MULTIQC_OPTION "multiqc"

// The name every MultiQC custom content file must end with.
#define OVSIFT_MULTIQC_SUFFIX "_mqc.json"

// For the option's value `path`: the sample name and the name of the bar graph's
// file. False when `path` does not end in "_mqc.json" after a sample name of at least
// one character.
bool MultiqcNames(const std::string &path, std::string *sample, std::string *removals);

// The table's file: the run's main figures as one row named `sample`.
std::string MultiqcTableJson(const report_t &r, const reportrun_t &run, const std::string &sample);

// The bar graph's file: the reads removed by stage (run.counts; every stage is a
// category, in the run's order) as one bar named `sample`.
std::string MultiqcRemovalsJson(const reportrun_t &run, const std::string &sample);

#endif
