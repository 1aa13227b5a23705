#include "summary.h"

#include <ctime>

#include <sys/resource.h>

#include "readranges.h"
#include "report.h"

namespace {

struct summary_state_t {
  bool begun = false;
  double start = 0;      // monotonic clock at SummaryBegin
  double mark = 0;       // clock at the last mark
  int open = 0;          // 0 nothing running, 1 a stage, 2 an output being written
  bool open_loading = false;
  const seqovl_t *table = nullptr;
  uint32_t max = 0;
  std::vector<std::string> argv;
  std::vector<stagerow_t> stages;
  std::vector<outputrow_t> outputs;
};

summary_state_t g_sum;

double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Seconds(const struct timeval &tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// Closes what runs since the last mark: a stage gets the table's counts now.
void CloseOpen(double now) {
  summary_state_t &s = g_sum;
  if (s.open == 1) {
    stagerow_t &row = s.stages.back();
    SummaryCounts(s.table, s.max, s.open_loading, &row.reads, &row.overlaps);
    if (s.stages.size() >= 2 && !s.open_loading) {
      const stagerow_t &before = s.stages[s.stages.size() - 2];
      row.reads_removed = before.reads - row.reads;
      row.overlaps_removed = before.overlaps - row.overlaps;
    }
    row.seconds = now - s.mark;
  } else if (s.open == 2) {
    s.outputs.back().seconds = now - s.mark;
  }
  s.open = 0;
  s.mark = now;
}

void Open(const char *name, const seqovl_t *table, uint32_t max, bool loading) {
  summary_state_t &s = g_sum;
  if (!s.begun) return;
  CloseOpen(Now());
  s.table = table;
  s.max = max;
  s.open = 1;
  s.open_loading = loading;
  s.stages.push_back(stagerow_t{name, 0, 0, -1, -1, 0});
}

}  // namespace

void SummaryBegin(int argc, char **argv) {
  summary_state_t &s = g_sum;
  s = summary_state_t();
  s.begun = true;
  s.start = s.mark = Now();
  for (int i = 0; i < argc; i++) s.argv.push_back(argv[i]);
}

void SummaryLoading(const seqovl_t *table, uint32_t max) { Open("loading", table, max, true); }

void SummaryStage(const char *name, const seqovl_t *table, uint32_t max) {
  Open(name, table, max, false);
}

void SummaryOutput(const char *path) {
  summary_state_t &s = g_sum;
  if (!s.begun) return;
  CloseOpen(Now());
  s.open = 2;
  s.outputs.push_back(outputrow_t{path, 0, -1, -1});
}

void SummaryOutputWritten(long long lines, long long overlaps) {
  summary_state_t &s = g_sum;
  if (!s.begun || s.outputs.empty()) return;
  s.outputs.back().lines = lines;
  s.outputs.back().overlaps = overlaps;
}

void SummaryCounts(const seqovl_t *table, uint32_t max, bool loading, long long *reads,
                   long long *overlaps) {
  // Reads and partners' statuses are only read: ranges of reads are counted side by side.
  struct held_t {
    long long reads = 0, overlaps = 0;
    held_t &operator+=(const held_t &o) {
      reads += o.reads;
      overlaps += o.overlaps;
      return *this;
    }
  };
  held_t held = ForEachReadRange(max, [&](uint64_t first, uint64_t last) {
    held_t h;
    for (uint64_t id = first; id <= last; id++) {
      const seqovl_t &r = table[id];
      if (r.seqlen == 0) continue;
      if (loading) {
        h.reads++;
        h.overlaps += OvlCount(r.ovl3) + OvlCount(r.ovl5);
        continue;
      }
      if (r.status == -1) continue;
      h.reads++;
      for (const UT_array *list : {r.ovl3, r.ovl5}) {
        const ovlwith_t *e = OvlData(list);
        for (unsigned i = 0, n = OvlCount(list); i < n; i++)
          if (e[i].len > 0 && table[e[i].id].status != -1) h.overlaps++;
      }
    }
    return h;
  });
  *reads = held.reads;
  *overlaps = held.overlaps;
}

runclock_t SummaryClock(void) {
  runclock_t c = {};
  c.wall = g_sum.begun ? Now() - g_sum.start : 0;
  struct rusage self, children;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  c.user = Seconds(self.ru_utime);
  c.system = Seconds(self.ru_stime);
  c.children_user = Seconds(children.ru_utime);
  c.children_system = Seconds(children.ru_stime);
  c.peak_mb = static_cast<double>(self.ru_maxrss) / 1024.0;  // kB on Linux
  c.children_peak_mb = static_cast<double>(children.ru_maxrss) / 1024.0;
  return c;
}

void PrintSummary(FILE *out, const std::vector<stagerow_t> &rows,
                  const std::vector<outputrow_t> &outputs, const runclock_t &c) {
  fprintf(out, "Summary: %-24s %12s %12s %14s %17s\n", "stage", "reads", "overlaps",
          "reads removed", "overlaps removed");
  for (const stagerow_t &r : rows) {
    char rr[24] = "-", ro[24] = "-";
    if (r.reads_removed >= 0) {
      snprintf(rr, sizeof rr, "%lld", r.reads_removed);
      snprintf(ro, sizeof ro, "%lld", r.overlaps_removed);
    }
    fprintf(out, "Summary: %-24s %12lld %12lld %14s %17s\n", r.name.c_str(), r.reads, r.overlaps,
            rr, ro);
  }
  for (const outputrow_t &o : outputs) {
    if (o.lines < 0)
      fprintf(out, "Summary: output %s: not written\n", o.name.c_str());
    else if (o.name.size() >= 4 && o.name.compare(o.name.size() - 4, 4, ".ovl") == 0)
      fprintf(out, "Summary: output %s: %lld lines, %lld overlaps\n", o.name.c_str(), o.lines,
              o.overlaps);
    else
      fprintf(out, "Summary: output %s: %lld lines\n", o.name.c_str(), o.lines);
  }
  fprintf(out, "Summary: wall time %.2f s, CPU time %.2f s, peak memory %.1f MB\n", c.wall,
          c.user + c.system, c.peak_mb);
}

void SummaryFinish(int outcome) {
  summary_state_t &s = g_sum;
  if (!s.begun) return;
  CloseOpen(Now());
  runclock_t c = SummaryClock();
  PrintSummary(stderr, s.stages, s.outputs, c);
  fflush(stderr);
  ReportWrite(outcome, c);
  s.begun = false;
}

const std::vector<std::string> &SummaryCommandLine(void) { return g_sum.argv; }
const std::vector<stagerow_t> &SummaryStages(void) { return g_sum.stages; }
const std::vector<outputrow_t> &SummaryOutputs(void) { return g_sum.outputs; }

void SummaryReset(void) { g_sum = summary_state_t(); }
