/*
 * Gathers the settings and inputs of a run in a report_t and renders them, with the summary,
 * removal counts, histograms and followed reads, as one JSON text. The calls come in an order:
 * ReportOpen takes the output stream, the ReportSetting functions and ReportInput append to the
 * report's lists, and ReportWrite has ReportJson build the whole text, writes it and closes the
 * stream. The JSON type keeps its keys in the order they are set, so the order of the statements
 * below is the layout of the file.
 */
#include "report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "explain.h"
#include "general/compression.h"
#include "general/streams.h"
#include "general/system.h"

#ifndef OVSIFT_VERSION
#error "OVSIFT_VERSION must be defined by the build"
#endif

using json = nlohmann::ordered_json;

namespace {

// Shortest decimal text that reads back as the same single-precision number, as a
// double: 97.3f is reported as 97.3, not 97.30000305175781.
double Decimal(float f) {
  // Infinity and NaN skip the search: a NaN never equals what is read back.
  if (!std::isfinite(f)) return static_cast<double>(f);
  char text[64];
  // Nine significant digits suffice for any single-precision number, so the loop ends with a text
  // that reads back exactly. 97.3f stops at six digits ("97.3"); 1/3 needs eight ("0.33333334").
  for (int digits = 6; digits <= 9; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
    if (strtof(text, nullptr) == f) break;
  }
  return strtod(text, nullptr);
}

// x to 1/scale: the nearest double to the rounded decimal (43 / 1000, not 43 * 0.001).
double Round(double x, double scale) { return std::round(x * scale) / scale; }

// The compression of an input as the stream layer finds it: the first bytes of a
// regular file, else (a pipe, standard input, nothing to read) its name.
const char *CompressionName(const char *path) {
  int kind = COMP_PLAIN;
  struct stat st;
  // Only a regular file is opened here: opening a pipe could block, and reading from it would take
  // bytes from the real reader.
  if (strcmp(path, "-") != 0 && stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      unsigned char head[kMagicBytes];
      ssize_t n = pread(fd, head, sizeof head, 0);
      // An empty or unreadable file leaves `kind` plain, and the name decides below.
      if (n > 0) kind = CompressionOfBytes(head, static_cast<size_t>(n));
      close(fd);
    }
  }
  if (kind == COMP_PLAIN) kind = GetExtension(path);
  switch (kind) {
    case COMP_GZIP:
      return "gzip";
    case COMP_BZIP2:
      return "bzip2";
    case COMP_XZ:
      return "xz";
    case COMP_ZSTD:
      return "zstd";
    default:
      return "none";
  }
}

// The size is tested first, since `s.size() - n` is unsigned and would wrap for a text shorter
// than the suffix.
bool EndsWith(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The name with its folder resolved ("./a/../b/x" and "b/x" give the same text).
std::string Canonical(const std::string &path) {
  // Only the folder is resolved, not the last component, so this works for a file that does not
  // exist yet. A link in the last component is not followed.
  size_t slash = path.rfind('/');
  // For "/x" the part before the slash is empty, which realpath would refuse, so the root is named
  // outright.
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char *real = realpath(dir.c_str(), nullptr);
  // A folder that cannot be resolved leaves the name as given, and the caller compares plain text.
  if (real == nullptr) return path;
  std::string out = std::string(real) + "/" + base;
  free(real);
  return out;
}

// One histogram as JSON, restricted to the bins HistShownBins picks. Bins outside that range are
// not lost: their counts are added to `below` and `above`.
json Histogram(const histview_t &v) {
  const histogram_t &h = *v.h;
  std::vector<double> marks;
  json thresholds = json::array();
  for (const histmark_t &m : v.marks) {
    marks.push_back(m.value);
    json t = json::object();
    t["option"] = m.option;
    if (h.kind == HIST_IDENTITY)
      t["value"] = Decimal(static_cast<float>(m.value));
    else
      t["value"] = static_cast<long long>(m.value);
    thresholds.push_back(t);
  }
  // `first` and `last` are both inclusive. With 8 bins and a range of 2 to 5, bins 0 and 1 go to
  // `below`, bins 6 and 7 to `above`.
  int first = 0, last = 0;
  HistShownBins(h, marks, &first, &last);
  long long below = h.below, above = h.above;
  for (int i = 0; i < first; i++) below += h.n[i];
  for (int i = last + 1; i < HistBins(h); i++) above += h.n[i];
  json edges = json::array(), counts = json::array();
  // Runs one past `last` to give the closing edge, so there is one more edge than counts: bins 2
  // to 5 give five edges and four counts.
  for (int i = first; i <= last + 1; i++) {
    if (h.kind == HIST_IDENTITY)
      edges.push_back(HistEdge(h, i));
    else
      edges.push_back(static_cast<long long>(HistEdge(h, i)));
  }
  for (int i = first; i <= last; i++) counts.push_back(h.n[i]);
  json j = json::object();
  j["title"] = v.title;
  j["unit"] = v.unit;
  j["thresholds"] = thresholds;
  j["total"] = HistTotal(h);
  j["below"] = below;
  j["above"] = above;
  j["edges"] = edges;
  j["counts"] = counts;
  return j;
}

}  // namespace

std::string HistogramJson(const histview_t &v) { return Histogram(v).dump(2); }

// Ends the process with status 1 if `path` and one of `outputs` are the same file. Two tests are
// needed: the resolved names also match files not yet created, while device and inode find one
// existing file behind two names, such as a link.
void ReportRefuseOutputName(const char *path, const std::vector<std::string> &outputs,
                            const char *option, const char *what) {
  const std::string mine = Canonical(path);
  struct stat sr;
  const bool exists = stat(path, &sr) == 0;
  for (const std::string &out : outputs) {
    struct stat so;
    bool same = Canonical(out) == mine;
    if (!same && exists && stat(out.c_str(), &so) == 0)
      same = so.st_dev == sr.st_dev && so.st_ino == sr.st_ino;
    if (same) {
      fprintf(stderr,
              "ovsift/FATAL error: the %s >%s< is the output file >%s<; choose another "
              "--%s\n",
              what, path, out.c_str(), option);
      ExitProcess(1);
    }
  }
}

void ReportOpen(report_t *r, const char *path) {
  // Without a path `r->path` is left alone, and ReportWrite does nothing while it is empty.
  if (path == nullptr) return;
  r->path = path;
  // Opened now, so that a folder that cannot take it fails the run before any work;
  // written under a temporary name, removed on any failure, exit or signal.
  r->out = GetStreamOut(path);
}

// Settings are kept in the order of the calls. If a name is given twice, the JSON shows it once,
// in its first place with its last value.
void ReportSettingInt(report_t *r, const char *name, long long value) {
  r->settings.push_back({name, reportsetting_t::INT, value, 0, ""});
}
void ReportSettingFloat(report_t *r, const char *name, float value) {
  r->settings.push_back({name, reportsetting_t::FLOAT, 0, value, ""});
}
void ReportSettingText(report_t *r, const char *name, const char *value) {
  // Null means "not set" and becomes JSON null, which keeps it apart from an empty text; a
  // std::string cannot be built from null either.
  if (value == nullptr)
    r->settings.push_back({name, reportsetting_t::NONE, 0, 0, ""});
  else
    r->settings.push_back({name, reportsetting_t::TEXT, 0, 0, value});
}
void ReportSettingFlag(report_t *r, const char *name, bool value) {
  r->settings.push_back({name, reportsetting_t::FLAG, value ? 1 : 0, 0, ""});
}

// A setting as plain text. Floats go through the same Decimal and JSON writer as the report, so
// both show the same digits: 97.3f gives "97.3", 97.0f gives "97.0".
std::string SettingValueText(const reportsetting_t &s) {
  switch (s.kind) {
    case reportsetting_t::INT: return std::to_string(s.i);
    case reportsetting_t::FLOAT: return json(Decimal(s.f)).dump();
    case reportsetting_t::TEXT: return s.text;
    case reportsetting_t::FLAG: return s.i != 0 ? "true" : "false";
    case reportsetting_t::NONE: break;
  }
  return "none";
}

// Looks at the file at the time of the call. The size is that of the file as stored, so of the
// compressed bytes for a compressed input; -1 stands for a failed stat and is reported as null.
// `path` must not be null.
void ReportInput(report_t *r, const char *role, const char *path) {
  struct stat st;
  r->inputs.push_back({role, path, stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1,
                       CompressionName(path)});
}

// Builds the report text without changing `r` or `run`; `run.summary` must be set. The keys
// "fasta", "paf", "overlap_lines", "removed", "histograms" and "explain" appear only when the run
// has that data, whereas a single value that is not known is usually written as null.
std::string ReportJson(const report_t &r, const reportrun_t &run) {
  const summary_t &sum = *run.summary;
  const runclock_t &c = run.clock;
  json j = json::object();
  j["program"] = "ovsift";
  j["version"] = OVSIFT_VERSION;
  j["command_line"] = sum.argv;
  json settings = json::object();
  for (const reportsetting_t &s : r.settings) {
    switch (s.kind) {
      case reportsetting_t::INT: settings[s.name] = s.i; break;
      case reportsetting_t::FLOAT: settings[s.name] = Decimal(s.f); break;
      case reportsetting_t::TEXT: settings[s.name] = s.text; break;
      case reportsetting_t::FLAG: settings[s.name] = s.i != 0; break;
      case reportsetting_t::NONE: settings[s.name] = nullptr; break;
    }
  }
  j["settings"] = settings;
  json inputs = json::array();
  for (const reportinput_t &in : r.inputs) {
    json e = json::object();
    e["role"] = in.role;
    e["name"] = in.name;
    if (in.bytes >= 0)
      e["bytes"] = in.bytes;
    else
      e["bytes"] = nullptr;
    e["compression"] = in.compression;
    inputs.push_back(e);
  }
  j["inputs"] = inputs;
  if (sum.have_fasta) {
    json f = json::object();
    f["reads"] = sum.fasta.reads;
    f["bases"] = sum.fasta.bases;
    f["shorter_than_minseqlen"] = sum.fasta.short_reads;
    j["fasta"] = f;
  }
  if (sum.have_load) {
    const loadcounts_t &l = sum.load;
    json a = json::object();
    a["lines"] = l.lines;
    if (l.records > 0) {
      // This `r` is a JSON object and hides the report parameter within the block.
      json r = json::object();
      r["records"] = l.records;
      r["self"] = l.selfs;
      r["unknown_read"] = l.unknown;
      r["internal_lines"] = l.internal;
      j["paf"] = r;
    }
    json aside = json::object();
    for (int k = 0; k < kLoadRules; k++) {
      const rule_t rule = static_cast<rule_t>(kFirstLoadRule + k);
      // Lines that reach neither end were loaded, not set aside, so they are reported under
      // "neither_end". The anchor rule is listed only for a run with anchors.
      if (rule == RULE_NEITHER_END || (rule == RULE_NO_ANCHOR && !sum.anchors)) continue;
      aside[RuleInfo(rule).name] = l.rule[k];
    }
    a["set_aside"] = aside;
    a["neither_end"] = l.neither;
    a["end_markers"] = l.markers;
    a["blank"] = l.blank;
    // Lines counted in "neither_end" are taken out here, so the two figures do not overlap: 100
    // loaded with 4 of them reaching neither end gives 96.
    a["loaded"] = l.loaded - l.neither;
    j["overlap_lines"] = a;
  }
  json stages = json::array();
  for (const stagerow_t &s : sum.stages) {
    json e = json::object();
    e["name"] = s.name;
    e["reads"] = s.reads;
    e["overlaps"] = s.overlaps;
    // A negative count marks a row that has no removal figures; it governs both fields.
    if (s.reads_removed < 0) {
      e["reads_removed"] = nullptr;
      e["overlaps_removed"] = nullptr;
    } else {
      e["reads_removed"] = s.reads_removed;
      e["overlaps_removed"] = s.overlaps_removed;
    }
    e["seconds"] = Round(s.seconds, 1000);
    stages.push_back(e);
  }
  j["stages"] = stages;
  json outputs = json::array();
  for (const outputrow_t &o : sum.outputs) {
    json e = json::object();
    e["name"] = o.name;
    if (o.lines < 0)
      e["lines"] = nullptr;
    else
      e["lines"] = o.lines;
    // Only names ending in ".ovl" get an "overlaps" key; for them a negative count becomes null.
    if (EndsWith(o.name, ".ovl")) {
      if (o.overlaps < 0)
        e["overlaps"] = nullptr;
      else
        e["overlaps"] = o.overlaps;
    }
    e["seconds"] = Round(o.seconds, 1000);
    outputs.push_back(e);
  }
  j["outputs"] = outputs;
  if (run.counts != nullptr) {
    // The removed reads by the stage in which they left the output, and by cause.
    json removed = json::object();
    removed["reads"] = run.counts->total;
    json bystage = json::array();
    for (int st = 0; st < kStageCount; st++) {
      json rules = json::object();
      long long n = 0;
      for (int rule = 0; rule < kRuleCount; rule++) {
        const long long k = run.counts->n[st][rule];
        // Rules without removals are left out, and so are stages whose rules all are, so an empty
        // "by_stage" list means that no read was counted.
        if (k == 0) continue;
        rules[RuleInfo(static_cast<rule_t>(rule)).name] = k;
        n += k;
      }
      if (n == 0) continue;
      json e = json::object();
      e["stage"] = StageName(static_cast<stage_t>(st));
      e["reads"] = n;
      e["rules"] = rules;
      bystage.push_back(e);
    }
    removed["by_stage"] = bystage;
    j["removed"] = removed;
  }
  if (run.dists != nullptr) {
    json hist = json::object();
    for (const bool final : {false, true}) {
      if (final && !run.dists->have_final) continue;
      json set = json::object();
      for (const histview_t &v : DistViews(*run.dists, final)) set[v.name] = Histogram(v);
      hist[final ? "final" : "loading"] = set;
    }
    j["histograms"] = hist;
  }
  j["peak_memory_mb"] = Round(c.peak_mb, 10);
  j["children_peak_memory_mb"] = Round(c.children_peak_mb, 10);
  j["wall_seconds"] = Round(c.wall, 1000);
  j["cpu_seconds"] = Round(c.user + c.system, 1000);
  j["user_seconds"] = Round(c.user, 1000);
  j["system_seconds"] = Round(c.system, 1000);
  j["children_cpu_seconds"] = Round(c.children_user + c.children_system, 1000);
  if (run.removals != nullptr && !run.removals->followed.empty()) {
    const removals_t &rec = *run.removals;
    json reads = json::array();
    for (const followed_t &f : rec.followed) {
      json e = json::object();
      e["id"] = f.name;
      e["in_table"] = f.intable;
      e["in_fasta"] = f.infasta;
      // `intable` must be tested first: a followed identifier may lie outside the table, and
      // `fate` has entries only for 0 to max.
      const bool gone = f.intable && rec.fate[f.id].left != 0;
      e["removed"] = gone;
      if (gone) {
        // The same slot that ForEachRemovedRead hands to the removal table, so both give the same
        // cause for a read.
        const cause_t &cause = rec.fate[f.id].end[0];
        e["stage"] = StageName(LeftAt(&rec, static_cast<uint32_t>(f.id)));
        e["rule"] = RuleInfo(static_cast<rule_t>(cause.rule)).name;
        e["cause"] = CauseText(&rec, cause);
      } else {
        e["stage"] = nullptr;
        e["rule"] = nullptr;
        e["cause"] = nullptr;
      }
      json events = json::array();
      for (const explainevent_t &v : f.events) {
        json x = json::object();
        x["kind"] = v.overlap ? "overlap removed" : "read removed";
        // The mask drops the two flag bits that can share this byte with the stage number, so that
        // the index stays in range: 0x83 gives stage number 3.
        x["stage"] = StageName(rec.stages[v.seq & kSeqMask]);
        x["rule"] = RuleInfo(static_cast<rule_t>(v.cause.rule)).name;
        if (v.overlap) {
          // The query is the read whose list held the overlap, which need not be the followed
          // read: RecordOverlap gives the same event to both partners.
          x["query"] = v.query;
          x["target"] = v.cause.partner;
          // A bare char would be written as a number, 51 for '3'.
          x["end"] = std::string(1, v.end);
          x["length"] = v.len;
          // Stored in hundredths of a percent: 9750 is written as 97.5.
          x["identity"] = v.pci / 100.0;
        }
        x["values"] = CauseValues(&rec, v.cause);
        events.push_back(x);
      }
      e["events"] = events;
      reads.push_back(e);
    }
    j["explain"] = reads;
  }
  j["outcome"] = run.outcome == RUN_STOPPED ? "stopped" : "finished";
  // The last stage row is taken as the stopping point; a run stopped before it has any row gets
  // null.
  if (run.outcome == RUN_STOPPED && !sum.stages.empty())
    j["stopped_at"] = sum.stages.back().name;
  else
    j["stopped_at"] = nullptr;
  return j.dump(2) + "\n";
}

// Writes the report at most once; without an opened report, or on a second call, it does nothing.
// The text is complete before the first byte goes out.
void ReportWrite(report_t *r, const reportrun_t &run) {
  if (r->path.empty() || r->done) return;
  const std::string text = ReportJson(*r, run);
  StreamWrite(r->out, r->path.c_str(), text.data(), text.size());
  CloseStream(r->path.c_str(), r->out);
  // The closed stream is forgotten, and `done` keeps a later call from writing to it.
  r->out = nullptr;
  r->done = true;
}
