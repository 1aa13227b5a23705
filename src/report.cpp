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
#include "general/tempfiles.h"

#ifndef OVSIFT_VERSION
#error "OVSIFT_VERSION must be defined by the build"
#endif

using json = nlohmann::ordered_json;

namespace {

struct report_state_t {
  std::string path;  // empty: no report asked for
  std::string temp;  // temporary name, until renamed
  int fd = -1;
  bool done = false;
  json settings = json::object();
  json inputs = json::array();
};

report_state_t g_rep;

[[noreturn]] void ReportFailed(const char *what, const std::string &name, int err) {
  fprintf(stderr, "ovsift/FATAL error: unable to %s the report >%s< (%s)\n", what, name.c_str(),
          strerror(err));
  ExitProcess(1);
}


// Shortest decimal text that reads back as the same single-precision number, as a
// double: 97.3f is reported as 97.3, not 97.30000305175781.
double Decimal(float f) {
  if (!std::isfinite(f)) return static_cast<double>(f);
  char text[64];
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
  if (strcmp(path, "-") != 0 && stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      unsigned char head[kMagicBytes];
      ssize_t n = pread(fd, head, sizeof head, 0);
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

// The facts that --explain gathered about each named read.
json ExplainJson() {
  json reads = json::array();
  for (const explainread_t &r : ExplainedReads()) {
    json e = json::object();
    e["id"] = r.name;
    e["in_table"] = r.intable;
    e["in_fasta"] = r.infasta;
    e["removed"] = r.removed;
    e["removed_by"] = r.removal >= 0 ? json(r.events[static_cast<size_t>(r.removal)].stage) : json(nullptr);
    json events = json::array();
    for (const explainevent_t &v : r.events) {
      static const char *const kKinds[] = {"skipped line", "overlap removed", "read removed", "note"};
      json x = json::object();
      x["kind"] = kKinds[v.kind];
      x["stage"] = v.stage;
      x["rule"] = v.rule;
      if (v.query >= 0) {
        x["query"] = v.query;
        x["target"] = v.partner;
        x["end"] = v.end != 0 ? json(std::string(1, v.end)) : json(nullptr);
        x["length"] = v.len;
        x["identity"] = v.pci / 100.0;
      }
      x["line"] = v.line > 0 ? json(v.line) : json(nullptr);
      x["detail"] = v.detail;
      events.push_back(x);
    }
    e["events"] = events;
    reads.push_back(e);
  }
  return reads;
}

bool EndsWith(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The name with its folder resolved ("./a/../b/x" and "b/x" give the same text).
std::string Canonical(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char *real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out = std::string(real) + "/" + base;
  free(real);
  return out;
}

}  // namespace

void ReportRefuseOutputName(const char *path, const std::vector<std::string> &outputs) {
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
              "ovsift/FATAL error: the report >%s< is the output file >%s<; choose another "
              "--%s\n",
              path, out.c_str(), OVSIFT_REPORT_OPTION);
      ExitProcess(1);
    }
  }
}

void ReportOpen(const char *path) {
  if (path == nullptr) return;
  report_state_t &r = g_rep;
  r.path = path;
  r.temp = r.path + "." + std::to_string(getpid()) + ".tmp";
  // Removed at every exit before the rename, and on SIGINT, SIGTERM and SIGHUP, with
  // the temporary files of the other outputs.
  r.fd = CreateNamedTempFile(r.temp, 0666);
  if (r.fd < 0) ReportFailed("create", r.temp, errno);
}

void ReportSettingInt(const char *name, long long value) { g_rep.settings[name] = value; }
void ReportSettingFloat(const char *name, float value) { g_rep.settings[name] = Decimal(value); }
void ReportSettingText(const char *name, const char *value) {
  if (value == nullptr)
    g_rep.settings[name] = nullptr;
  else
    g_rep.settings[name] = value;
}
void ReportSettingFlag(const char *name, bool value) { g_rep.settings[name] = value; }

void ReportInput(const char *role, const char *path) {
  struct stat st;
  json in = json::object();
  in["role"] = role;
  in["name"] = path;
  if (stat(path, &st) == 0)
    in["bytes"] = static_cast<long long>(st.st_size);
  else
    in["bytes"] = nullptr;
  in["compression"] = CompressionName(path);
  g_rep.inputs.push_back(in);
}

std::string ReportJson(int outcome, const runclock_t &c) {
  json j = json::object();
  j["program"] = "ovsift";
  j["version"] = OVSIFT_VERSION;
  j["command_line"] = SummaryCommandLine();
  j["settings"] = g_rep.settings;
  j["inputs"] = g_rep.inputs;
  json stages = json::array();
  for (const stagerow_t &s : SummaryStages()) {
    json e = json::object();
    e["name"] = s.name;
    e["reads"] = s.reads;
    e["overlaps"] = s.overlaps;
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
  for (const outputrow_t &o : SummaryOutputs()) {
    json e = json::object();
    e["name"] = o.name;
    if (o.lines < 0)
      e["lines"] = nullptr;
    else
      e["lines"] = o.lines;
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
  j["peak_memory_mb"] = Round(c.peak_mb, 10);
  j["children_peak_memory_mb"] = Round(c.children_peak_mb, 10);
  j["wall_seconds"] = Round(c.wall, 1000);
  j["cpu_seconds"] = Round(c.user + c.system, 1000);
  j["user_seconds"] = Round(c.user, 1000);
  j["system_seconds"] = Round(c.system, 1000);
  j["children_cpu_seconds"] = Round(c.children_user + c.children_system, 1000);
  if (!ExplainedReads().empty()) j["explain"] = ExplainJson();
  j["outcome"] = outcome == RUN_STOPPED ? "stopped" : "finished";
  if (outcome == RUN_STOPPED && !SummaryStages().empty())
    j["stopped_at"] = SummaryStages().back().name;
  else
    j["stopped_at"] = nullptr;
  return j.dump(2) + "\n";
}

void ReportWrite(int outcome, const runclock_t &clock) {
  report_state_t &r = g_rep;
  if (r.path.empty() || r.done) return;
  std::string text = ReportJson(outcome, clock);
  const char *p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(r.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReportFailed("write", r.temp, errno);
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(r.fd) != 0 && errno != EINVAL && errno != EROFS) ReportFailed("write", r.temp, errno);
  if (close(r.fd) != 0) ReportFailed("write", r.temp, errno);
  r.fd = -1;
  if (rename(r.temp.c_str(), r.path.c_str()) != 0) ReportFailed("rename", r.path, errno);
  ForgetTempFile(r.temp);
  r.done = true;
}

void ReportReset(void) {
  if (g_rep.fd >= 0) close(g_rep.fd);
  if (!g_rep.done && !g_rep.temp.empty()) RemoveTempFile(g_rep.temp);
  g_rep = report_state_t();
}
