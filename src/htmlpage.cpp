/*
 * Builds the run's report as one HTML string. HtmlPage writes the head, then appends the sections
 * in the order a reader sees them; each section function returns finished markup, built from the
 * small cell and row helpers and the SVG charts. The sections share no state beyond the constants
 * here, so they can be reordered freely. Those for the input, the removed reads and the
 * distributions return an empty string when the run has no such facts. The summary pointer is
 * followed without a test and must be set.
 */
#include "htmlpage.h"

#include <cstdio>
#include <string>
#include <vector>

#include "charts.h"

#ifndef OVSIFT_VERSION
#error "OVSIFT_VERSION must be defined by the build"
#endif

namespace {

// Goes into the page unescaped, inside the style element. The class names are a contract with the
// markup below: "n" right-aligns numbers in cells and headings, and "charts" lays a table and its
// chart side by side, wrapping when the window is narrow.
const char *kStyle =
    "body{font-family:sans-serif;margin:24px;max-width:1200px;color:#222}"
    "h1{font-size:22px}h2{font-size:18px;margin-top:28px;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:8px 0}"
    "td,th{border:1px solid #ccc;padding:3px 8px;text-align:left}"
    "td.n,th.n{text-align:right}"
    "pre{background:#f4f4f4;padding:8px;white-space:pre-wrap;word-break:break-all}"
    ".charts{display:flex;flex-wrap:wrap;gap:12px;align-items:flex-start}"
    "svg.chart{font-family:sans-serif;font-size:12px;background:#fff;border:1px solid #ddd}";

const char *kLoadingColour = "#4e79a7";
const char *kFinalColour = "#59a14f";
const char *kReadsColour = "#4e79a7";
const char *kOverlapsColour = "#f28e2b";
const char *kRemovedColour = "#e15759";

// Text cells are escaped here, so callers pass raw text; escaping it beforehand would show the
// entities to the reader.
std::string Cell(const std::string &text) { return "<td>" + HtmlEscape(text) + "</td>"; }
std::string Num(long long n) { return "<td class=\"n\">" + Thousands(n) + "</td>"; }
std::string Seconds(double s) {
  char text[32];
  snprintf(text, sizeof text, "%.3f", s);
  return "<td class=\"n\">" + std::string(text) + "</td>";
}

// Columns from index numeric_from on get right-aligned headings; passing the number of columns, as
// the settings table does with 2, leaves them all left-aligned. The names are not escaped, so they
// must be literals free of markup.
std::string Head(const std::vector<const char *> &names, size_t numeric_from) {
  std::string row = "<tr>";
  for (size_t i = 0; i < names.size(); i++)
    row += std::string(i >= numeric_from ? "<th class=\"n\">" : "<th>") + names[i] + "</th>";
  return row + "</tr>\n";
}

// Returns plain text that Overview escapes. A stopped run names its last stage, as the one that no
// read survived; with no stage recorded the sentence ends after "survives".
std::string Outcome(const reportrun_t &run) {
  const summary_t &sum = *run.summary;
  if (run.outcome == RUN_STOPPED)
    return "stopped: no read survives" +
           (sum.stages.empty() ? std::string() : " the stage " + sum.stages.back().name);
  return "finished";
}

std::string Overview(const reportrun_t &run) {
  const runclock_t &c = run.clock;
  char times[160];
  snprintf(times, sizeof times, "wall time %.2f s, CPU time %.2f s, peak memory %.1f MB",
           c.wall, c.user + c.system, c.peak_mb);
  return "<p>ovsift " OVSIFT_VERSION ": " + HtmlEscape(Outcome(run)) + "; " + times + ".</p>\n";
}

// The command line, the settings as the run used them and the inputs.
std::string Details(const report_t &r, const reportrun_t &run) {
  // Arguments are escaped one by one and joined by single spaces, without shell quoting.
  std::string out = "<h2>Command line</h2>\n<pre>";
  for (size_t i = 0; i < run.summary->argv.size(); i++)
    out += (i > 0 ? " " : "") + HtmlEscape(run.summary->argv[i]);
  out += "</pre>\n<h2>Settings</h2>\n<table>\n" + Head({"option", "value"}, 2);
  for (const reportsetting_t &s : r.settings)
    out += "<tr>" + Cell("--" + s.name) + Cell(SettingValueText(s)) + "</tr>\n";
  out += "</table>\n<h2>Inputs</h2>\n<table>\n" + Head({"role", "file", "bytes", "compression"}, 2);
  for (const reportinput_t &in : r.inputs)
    out += "<tr>" + Cell(in.role) + Cell(in.name) +
           (in.bytes >= 0 ? Num(in.bytes) : "<td class=\"n\">unknown</td>") +
           Cell(in.compression) + "</tr>\n";
  return out + "</table>\n";
}

// The FASTA reads, and every overlap line by what the load did with it.
std::string Accounting(const summary_t &sum) {
  // With neither part present even the heading is left out; with the FASTA counts alone the
  // section ends after their paragraph.
  if (!sum.have_fasta && !sum.have_load) return "";
  std::string out = "<h2>Input</h2>\n";
  if (sum.have_fasta)
    out += "<p>FASTA reads " + Thousands(sum.fasta.reads) + ", bases " +
           Thousands(sum.fasta.bases) + ", shorter than --minseqlen " +
           std::to_string(sum.fasta.minseqlen) + ": " + Thousands(sum.fasta.short_reads) +
           ".</p>\n";
  if (!sum.have_load) return out;
  const loadcounts_t &l = sum.load;
  // labels and lines.values run in parallel: entry i of both makes one table row and one bar, so
  // whatever is added to or skipped in one must be in the other too.
  std::vector<std::string> labels;
  series_t lines = {"overlap lines", kLoadingColour, {}};
  for (int k = 0; k < kLoadRules; k++) {
    // l.rule is indexed from the first load rule, so k = 0 stands for kFirstLoadRule itself.
    const rule_t rule = static_cast<rule_t>(kFirstLoadRule + k);
    // Lines reaching neither end get their own entry after the loop, and the anchor rule is listed
    // only for a run with anchors, where its count means something.
    if (rule == RULE_NEITHER_END || (rule == RULE_NO_ANCHOR && !sum.anchors)) continue;
    labels.push_back(std::string("set aside: ") + RuleInfo(rule).name);
    lines.values.push_back(l.rule[k]);
  }
  labels.insert(labels.end(), {"reaching neither end", "end marker", "blank", "loaded"});
  // The loaded count includes the lines that reach neither end. They are taken out here so that no
  // line is shown twice: 100 loaded with 10 of them gives bars of 10 and 90.
  lines.values.insert(lines.values.end(), {l.neither, l.markers, l.blank, l.loaded - l.neither});
  out += "<p>Overlap lines read: " + Thousands(l.lines) + ".</p>\n<div class=\"charts\">\n<table>\n" +
         Head({"overlap lines", "lines"}, 1);
  for (size_t i = 0; i < labels.size(); i++)
    out += "<tr>" + Cell(labels[i]) + Num(lines.values[i]) + "</tr>\n";
  out += "</table>\n";
  return out + SvgBars("Overlap lines by what the load did with them", labels, {lines}) +
         "</div>\n";
}

// Writes the stage table with its chart, then the outputs table. The chart takes its labels and
// both series from the same loop as the rows, so the three vectors have equal lengths.
std::string Stages(const summary_t &sum) {
  std::string out = "<h2>Stages</h2>\n<div class=\"charts\">\n<table>\n" +
                    Head({"stage", "reads", "overlaps", "reads removed", "overlaps removed",
                          "seconds"},
                         1);
  std::vector<std::string> labels;
  series_t reads = {"reads", kReadsColour, {}}, overlaps = {"overlaps", kOverlapsColour, {}};
  for (const stagerow_t &s : sum.stages) {
    out += "<tr>" + Cell(s.name) + Num(s.reads) + Num(s.overlaps);
    // A negative reads_removed marks a row without removal counts; it decides for both columns,
    // and overlaps_removed is then not read.
    if (s.reads_removed < 0)
      out += "<td class=\"n\">-</td><td class=\"n\">-</td>";
    else
      out += Num(s.reads_removed) + Num(s.overlaps_removed);
    out += Seconds(s.seconds) + "</tr>\n";
    labels.push_back(s.name);
    reads.values.push_back(s.reads);
    overlaps.values.push_back(s.overlaps);
  }
  out += "</table>\n";
  if (!sum.stages.empty())
    out += SvgBars("Reads and overlaps held after each stage", labels, {reads, overlaps});
  out += "</div>\n<h2>Outputs</h2>\n<table>\n" + Head({"file", "lines", "overlaps", "seconds"}, 1);
  for (const outputrow_t &o : sum.outputs) {
    out += "<tr>" + Cell(o.name);
    // A negative line count means the file was not written. Each branch fills two cells, so that
    // the seconds stay in the fourth column.
    if (o.lines < 0)
      out += "<td class=\"n\">not written</td><td></td>";
    else
      out += Num(o.lines) + (o.overlaps >= 0 ? Num(o.overlaps) : "<td></td>");
    out += Seconds(o.seconds) + "</tr>\n";
  }
  return out + "</table>\n";
}

// The reads that the final output does not name, by the stage they left in and the
// rule that made their removal certain.
std::string Removed(const removalcounts_t *counts) {
  if (counts == nullptr) return "";
  std::string out = "<h2>Removed reads</h2>\n<p>Reads of the input that the final output does "
                    "not name: " +
                    Thousands(counts->total) + ".</p>\n<div class=\"charts\">\n<table>\n" +
                    Head({"stage", "rule", "reads"}, 2);
  std::vector<std::string> labels;
  series_t reads = {"reads removed", kRemovedColour, {}};
  // One table row for each stage and rule with a count, but one bar per stage: rules with 3 and 4
  // reads in a stage give two rows and a bar of 7. Zero counts give no row, and a stage without
  // removals gets no bar.
  for (int st = 0; st < kStageCount; st++) {
    long long n = 0;
    for (int rule = 0; rule < kRuleCount; rule++) {
      const long long k = counts->n[st][rule];
      if (k == 0) continue;
      n += k;
      out += "<tr>" + Cell(StageName(static_cast<stage_t>(st))) +
             Cell(RuleInfo(static_cast<rule_t>(rule)).name) + Num(k) + "</tr>\n";
    }
    if (n == 0) continue;
    labels.push_back(StageName(static_cast<stage_t>(st)));
    reads.values.push_back(n);
  }
  out += "</table>\n";
  if (!labels.empty()) out += SvgBars("Removed reads by the stage they left in", labels, {reads});
  return out + "</div>\n";
}

std::string Distributions(const rundists_t *d) {
  if (d == nullptr) return "";
  std::string out =
      "<h2>Distributions</h2>\n<p>Left: at loading (every overlap line read, every FASTA read, "
      "the read ends after the load). Right: what the final output holds. Dashed lines: the "
      "thresholds.</p>\n";
  // The two lists are paired by index, so DistViews must return the same distributions in the same
  // order for both values of its flag. The loop runs over the loading list, and the final list
  // must be at least as long when have_final is set.
  const std::vector<histview_t> loading = DistViews(*d, false);
  const std::vector<histview_t> final = DistViews(*d, true);
  for (size_t i = 0; i < loading.size(); i++) {
    out += "<div class=\"charts\">\n" + SvgHistogram(loading[i], kLoadingColour);
    if (d->have_final) out += SvgHistogram(final[i], kFinalColour);
    out += "</div>\n";
  }
  return out;
}

}  // namespace

std::string HtmlPage(const report_t &r, const reportrun_t &run) {
  const summary_t &sum = *run.summary;
  std::string ovlout;
  // The page is titled with the ovlout setting. The kind is tested as well as the name, because
  // text is read only from a TEXT setting; without such a setting the title ends after "run".
  for (const reportsetting_t &s : r.settings)
    if (s.name == "ovlout" && s.kind == reportsetting_t::TEXT) ovlout = s.text;
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<title>ovsift run " + HtmlEscape(ovlout) + "</title>\n<style>" + kStyle +
          "</style>\n</head>\n<body>\n";
  page += "<h1>ovsift run " + HtmlEscape(ovlout) + "</h1>\n";
  page += Overview(run);
  page += Accounting(sum);
  page += Stages(sum);
  page += Removed(run.counts);
  page += Distributions(run.dists);
  page += Details(r, run);
  page += "</body>\n</html>\n";
  return page;
}
