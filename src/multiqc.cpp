/*
 * Produces the two custom-content JSON texts that MultiQC reads for one run: a one-row table of
 * its main figures and a bar graph of reads removed by stage. MultiqcNames first derives the
 * sample name and the second file's path from the path of the first. Both texts start from
 * Section, which gives them the same parent so that they appear together, then add their own
 * configuration and data. The data are keyed by sample name, which lets MultiQC set many runs side
 * by side. Nothing is written to disk here; the callers get strings.
 */
#include "multiqc.h"

#include <cstring>

#include <nlohmann/json.hpp>

#ifndef OVSIFT_VERSION
#error "OVSIFT_VERSION must be defined by the build"
#endif

using json = nlohmann::ordered_json;

namespace {

// What both files say of the section they belong to.
json Section(const char *id, const char *name, const char *description, const char *plot) {
  // The ordered JSON type keeps keys in the order they are inserted, so the order of the
  // assignments is the order in the file, and for the headers that of the columns.
  json j = json::object();
  j["id"] = id;
  j["parent_id"] = "ovsift";
  j["parent_name"] = "ovsift";
  j["parent_description"] =
      "Overlap filter of a FALCON assembly (ovsift " OVSIFT_VERSION
      "): the reads and overlaps it kept, and why it removed the others.";
  j["section_name"] = name;
  j["description"] = description;
  j["plot_type"] = plot;
  return j;
}

// A column of the table; `scale`: coloured by its value (the thresholds are not).
json Header(const char *title, const char *description, const char *format, bool scale = true) {
  json h = json::object();
  h["title"] = title;
  h["description"] = description;
  h["format"] = format;
  // Written only when colouring is turned off; otherwise the key is absent and MultiQC's default
  // applies.
  if (!scale) h["scale"] = false;
  return h;
}

// A setting's value as a number (0 when the run does not have it).
double SettingNumber(const report_t &r, const char *name) {
  // A setting of the right name but of another kind than INT or FLOAT is passed over, and then
  // also gives 0.
  for (const reportsetting_t &s : r.settings) {
    if (s.name != name) continue;
    if (s.kind == reportsetting_t::INT) return static_cast<double>(s.i);
    if (s.kind == reportsetting_t::FLOAT) return static_cast<double>(s.f);
  }
  return 0;
}

}  // namespace

// Splits "out/run1" plus the suffix into the sample "run1" and the removals path
// "out/run1_removals" plus the suffix. On false, neither output is touched.
bool MultiqcNames(const std::string &path, std::string *sample, std::string *removals) {
  const size_t n = strlen(OVSIFT_MULTIQC_SUFFIX);
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // The extra 1 demands a sample name of at least one character after the last slash. The length
  // test must come first: with a shorter path, path.size() - n could wrap below zero.
  if (path.size() < base + n + 1 || path.compare(path.size() - n, n, OVSIFT_MULTIQC_SUFFIX) != 0)
    return false;
  *sample = path.substr(base, path.size() - n - base);
  *removals = path.substr(0, path.size() - n) + "_removals" OVSIFT_MULTIQC_SUFFIX;
  return true;
}

// headers and row are filled under the same conditions and with the same keys, since a row value
// finds its column by key. A column the run has no facts for is left out of both rather than shown
// as 0.
std::string MultiqcTableJson(const report_t &r, const reportrun_t &run, const std::string &sample) {
  const summary_t &sum = *run.summary;
  json j = Section("ovsift_run", "Run",
                   "The reads and overlap lines of each run's input, what its final output "
                   "holds, the reads it removed, its thresholds, time and memory.",
                   "table");
  json pconfig = json::object();
  pconfig["id"] = "ovsift_run_table";
  pconfig["title"] = "ovsift: run";
  pconfig["namespace"] = "ovsift";
  j["pconfig"] = pconfig;
  json headers = json::object();
  json row = json::object();
  if (sum.have_fasta) {
    headers["fasta_reads"] = Header("FASTA reads", "Reads of the FASTA file", "{:,.0f}");
    row["fasta_reads"] = sum.fasta.reads;
  }
  if (sum.have_load) {
    headers["overlap_lines"] = Header("Overlap lines", "Lines of the overlap file", "{:,.0f}");
    headers["overlaps_loaded"] =
        Header("Loaded", "Overlap lines that passed the loading rules and reach a read end",
               "{:,.0f}");
    row["overlap_lines"] = sum.load.lines;
    // Lines that reach neither read end are counted as loaded, so they are subtracted to match the
    // column's description.
    row["overlaps_loaded"] = sum.load.loaded - sum.load.neither;
  }
  headers["reads_kept"] = Header("Reads kept", "Reads that the final output holds", "{:,.0f}");
  headers["overlaps_kept"] =
      Header("Overlaps kept", "Overlaps that the final output holds", "{:,.0f}");
  // The last stage's row stands for the final output; a run without stages shows 0.
  row["reads_kept"] = sum.stages.empty() ? 0 : sum.stages.back().reads;
  row["overlaps_kept"] = sum.stages.empty() ? 0 : sum.stages.back().overlaps;
  if (run.counts != nullptr) {
    headers["reads_removed"] =
        Header("Reads removed", "Reads of the input that the final output does not name",
               "{:,.0f}");
    row["reads_removed"] = run.counts->total;
  }
  // The thresholds are settings rather than results, so they are not coloured by value.
  headers["minpci"] = Header("--minpci", "Minimum identity of an overlap (percent)", "{:,.2f}", false);
  headers["minovl"] = Header("--minovl", "Minimum overlap length (bases)", "{:,.0f}", false);
  headers["minseqlen"] = Header("--minseqlen", "Minimum read length (bases)", "{:,.0f}", false);
  headers["minwing"] = Header("--minwing", "Minimum wing length (bases)", "{:,.0f}", false);
  row["minpci"] = SettingNumber(r, "minpci");
  // The cast makes the JSON hold 1000 rather than 1000.0; minpci keeps its fraction.
  row["minovl"] = static_cast<long long>(SettingNumber(r, "minovl"));
  row["minseqlen"] = static_cast<long long>(SettingNumber(r, "minseqlen"));
  row["minwing"] = static_cast<long long>(SettingNumber(r, "minwing"));
  headers["wall_seconds"] = Header("Wall time", "Wall time of the run (seconds)", "{:,.1f}");
  headers["peak_memory_mb"] = Header("Memory", "Peak resident memory (MB)", "{:,.1f}");
  // Rounds to one decimal by truncating after adding a half: 12.36 becomes 124.1, then 124, then
  // 12.4. This holds for values that are not negative, as times and memory are.
  row["wall_seconds"] = static_cast<double>(static_cast<long long>(run.clock.wall * 10 + 0.5)) / 10;
  row["peak_memory_mb"] =
      static_cast<double>(static_cast<long long>(run.clock.peak_mb * 10 + 0.5)) / 10;
  j["headers"] = headers;
  json data = json::object();
  data[sample] = row;
  j["data"] = data;
  return j.dump(2) + "\n";
}

std::string MultiqcRemovalsJson(const reportrun_t &run, const std::string &sample) {
  json j = Section("ovsift_removals", "Reads removed by stage",
                   "The reads of the input that the final output does not name, by the stage "
                   "in which they left it.",
                   "bargraph");
  json pconfig = json::object();
  pconfig["id"] = "ovsift_removals_plot";
  pconfig["title"] = "ovsift: reads removed by stage";
  pconfig["ylab"] = "Reads";
  pconfig["cpswitch_counts_label"] = "Reads";
  j["pconfig"] = pconfig;
  json categories = json::object();
  json bar = json::object();
  // Stages without removals are kept with 0, so the files of different runs have the same
  // categories and their bars line up. With no counts at all, each stage gets 0.
  for (int st = 0; st < kStageCount; st++) {
    const char *name = StageName(static_cast<stage_t>(st));
    json c = json::object();
    c["name"] = name;
    // The stage name is the key both here and in the bar, which is how a value finds its category;
    // two stages of the same name would overwrite each other.
    categories[name] = c;
    long long n = 0;
    if (run.counts != nullptr)
      for (int rule = 0; rule < kRuleCount; rule++) n += run.counts->n[st][rule];
    bar[name] = n;
  }
  j["categories"] = categories;
  json data = json::object();
  data[sample] = bar;
  j["data"] = data;
  return j.dump(2) + "\n";
}
