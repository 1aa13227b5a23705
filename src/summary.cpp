/*
 * Times a run's stages and output files, tallies the reads and overlaps left after each stage, and
 * prints the result. All state is in one summary_t: each mark first closes the stage or output
 * still open, which fixes its time and, for a stage, its counts, and then opens the next row.
 * Tallies that a stage reports while it is open spare a recount over the table. SummaryBegin comes
 * first, as it resets everything, then SummaryLoading, which supplies the table; SummaryClose
 * completes the last row.
 */
#include "summary.h"

#include <cstdint>
#include <ctime>
#include <vector>

#include <sys/resource.h>

#include "readranges.h"

namespace {

double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Seconds(const struct timeval &tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// Closes what runs since the last mark: a stage gets the table's counts now.
void CloseOpen(summary_t *s, double now) {
  if (s->open == 1) {
    stagerow_t &row = s->stages.back();
    // From the row before, when that is a stage's (the loading row counts otherwise).
    if (s->clean_reads >= 0) {
      // A reported count of 0 is taken as well: only a negative value means that nothing was said.
      row.reads = s->clean_reads;
      row.overlaps = s->clean_overlaps;
    } else if (s->held_dropped >= 0 && s->stages.size() >= 3) {
      // Three rows are the loading, an earlier stage and this one. With 1000 overlaps in the row
      // before and 40 dropped, this row gets 960, and the subtraction below gives 40 removed.
      const stagerow_t &before = s->stages[s->stages.size() - 2];
      row.reads = before.reads;
      row.overlaps = before.overlaps - s->held_dropped;
    } else {
      SummaryCounts(s->table, s->max, s->open_loading, &row.reads, &row.overlaps, s->threads);
    }
    if (s->stages.size() >= 2 && !s->open_loading) {
      const stagerow_t &before = s->stages[s->stages.size() - 2];
      row.reads_removed = before.reads - row.reads;
      row.overlaps_removed = before.overlaps - row.overlaps;
    }
    // `now` was read before any recount above and becomes the next mark, so the time of the
    // recount is not charged to the stage being closed.
    row.seconds = now - s->mark;
  } else if (s->open == 2) {
    s->outputs.back().seconds = now - s->mark;
  }
  s->open = 0;
  // These tallies belong to one stage; left standing, they would be taken for the next stage's
  // counts.
  s->clean_reads = s->clean_overlaps = -1;
  s->held_dropped = -1;
  s->mark = now;
}

void Open(summary_t *s, const char *name, bool loading) {
  // The old row is closed before open_loading changes and a row is added, because CloseOpen reads
  // that flag and works on the last row.
  CloseOpen(s, Now());
  s->open = 1;
  s->open_loading = loading;
  s->stages.push_back(stagerow_t{name, 0, 0, -1, -1, 0});
}

}  // namespace

void SummaryBegin(summary_t *s, int argc, char **argv) {
  *s = summary_t();
  s->start = s->mark = Now();
  for (int i = 0; i < argc; i++) s->argv.push_back(argv[i]);
}

void SummaryLoading(summary_t *s, const seqovl_t *table, uint32_t max, int threads) {
  s->table = table;
  s->max = max;
  s->threads = threads;
  Open(s, "loading", true);
}

void SummaryStage(summary_t *s, const char *name) { Open(s, name, false); }

void SummaryOutput(summary_t *s, const char *path) {
  CloseOpen(s, Now());
  s->open = 2;
  s->outputs.push_back(outputrow_t{path, 0, -1, -1});
}

// Fills the output marked last, whether or not it is still open, so it must come before the next
// SummaryOutput. Without this call the row keeps lines at -1 and prints as not written.
void SummaryOutputWritten(summary_t *s, long long lines, long long overlaps) {
  if (s->outputs.empty()) return;
  s->outputs.back().lines = lines;
  s->outputs.back().overlaps = overlaps;
}

void SummaryClose(summary_t *s) { CloseOpen(s, Now()); }

void SummaryListsClean(summary_t *s, long long reads, long long overlaps) {
  // With no stage open the counts are dropped, so the report must come before the mark that ends
  // the stage.
  if (s->open != 1) return;
  s->clean_reads = reads;
  s->clean_overlaps = overlaps;
}

void SummaryHeldDropped(summary_t *s, long long n) {
  if (s->open == 1 && !s->open_loading) s->held_dropped = n;
}

void SummaryCounts(const seqovl_t *table, uint32_t max, bool loading, long long *reads,
                   long long *overlaps, int threads, bool clean) {
  // Reads and partners' statuses are only read: ranges of reads are counted side by side.
  struct held_t {
    long long reads = 0, overlaps = 0;
    held_t &operator+=(const held_t &o) {
      reads += o.reads;
      overlaps += o.overlaps;
      return *this;
    }
  };
  // The partners' statuses, from their marks.
  const bool whole = loading || clean;  // every listed overlap counts
  // The marks are needed only to test partners. When `whole` is set the vector is empty, and both
  // of those cases leave the read below before it would be indexed.
  const std::vector<uint8_t> removed = whole ? std::vector<uint8_t>() : RemovedMarks(table, max, threads);
  held_t held = ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) {
    held_t h;
    // `last` is included; the 64-bit counter can step past it even at the largest uint32_t, where
    // a 32-bit one would wrap and never end.
    for (uint64_t id = first; id <= last; id++) {
      const seqovl_t &r = table[id];
      if (r.seqlen == 0) continue;
      // The loading row does not look at the status of a read or its partners, nor at the lengths.
      if (loading) {
        h.reads++;
        h.overlaps += OvlCount(r.ovl3) + OvlCount(r.ovl5);
        continue;
      }
      if (r.status == kRemoved) continue;
      h.reads++;
      if (clean) {
        h.overlaps += OvlCount(r.ovl3) + OvlCount(r.ovl5);
        continue;
      }
      // A read held with entries of length 500, 0 and 800, the last with a removed partner, adds
      // one overlap.
      for (const ovllist_t *list : {r.ovl3, r.ovl5}) {
        const ovlwith_t *e = OvlData(list);
        for (unsigned i = 0, n = OvlCount(list); i < n; i++)
          if (e[i].len > 0 && !removed[static_cast<size_t>(e[i].id)]) h.overlaps++;
      }
    }
    return h;
  });
  *reads = held.reads;
  *overlaps = held.overlaps;
}

runclock_t SummaryClock(const summary_t &s) {
  runclock_t c = {};
  c.wall = Now() - s.start;
  struct rusage self, children;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  c.user = Seconds(self.ru_utime);
  c.system = Seconds(self.ru_stime);
  c.children_user = Seconds(children.ru_utime);
  c.children_system = Seconds(children.ru_stime);
  c.peak_mb = static_cast<double>(self.ru_maxrss) / 1024.0;  // kB on Linux
  // For children, ru_maxrss is the peak of the largest one, not a sum over them.
  c.children_peak_mb = static_cast<double>(children.ru_maxrss) / 1024.0;
  return c;
}

void PrintSummary(FILE *out, const summary_t &s, const runclock_t &c) {
  if (s.have_fasta)
    fprintf(out, "Summary: FASTA reads %lld, bases %lld, shorter than --minseqlen %d: %lld\n",
            s.fasta.reads, s.fasta.bases, s.fasta.minseqlen, s.fasta.short_reads);
  if (s.have_load) {
    const loadcounts_t &l = s.load;
    if (l.records > 0) {
      // PAF: each record stands for the lines of its two reads, less those not made.
      fprintf(out, "Summary: %-40s %12lld\n", "PAF records read", l.records);
      fprintf(out, "Summary: %-40s %12lld\n", "  of a read with itself (skipped)", l.selfs);
      fprintf(out, "Summary: %-40s %12lld\n", "  naming a read not in the reads", l.unknown);
      fprintf(out, "Summary: %-40s %12lld\n", "  lines not made (internal matches)", l.internal);
    }
    fprintf(out, "Summary: %-40s %12lld\n", "overlap lines read", l.lines);
    for (int k = 0; k < kLoadRules; k++) {
      const rule_t rule = static_cast<rule_t>(kFirstLoadRule + k);
      // The neither-end rule has its own line after the loop, and the anchor rule is shown only
      // when the load tested anchors.
      if (rule == RULE_NEITHER_END || (rule == RULE_NO_ANCHOR && !s.anchors)) continue;
      const std::string label = std::string("  set aside: ") + RuleInfo(rule).name;
      fprintf(out, "Summary: %-40s %12lld\n", label.c_str(), l.rule[k]);
    }
    fprintf(out, "Summary: %-40s %12lld\n", "  reaching neither end", l.neither);
    fprintf(out, "Summary: %-40s %12lld\n", "  end marker", l.markers);
    fprintf(out, "Summary: %-40s %12lld\n", "  blank", l.blank);
    // Lines reaching neither end have their own row, so they are taken off here: 100 loaded with 7
    // of them prints 93.
    fprintf(out, "Summary: %-40s %12lld\n", "  loaded", l.loaded - l.neither);
  }
  fprintf(out, "Summary: %-24s %12s %12s %14s %17s\n", "stage", "reads", "overlaps",
          "reads removed", "overlaps removed");
  for (const stagerow_t &r : s.stages) {
    char rr[24] = "-", ro[24] = "-";
    if (r.reads_removed >= 0) {
      snprintf(rr, sizeof rr, "%lld", r.reads_removed);
      snprintf(ro, sizeof ro, "%lld", r.overlaps_removed);
    }
    fprintf(out, "Summary: %-24s %12lld %12lld %14s %17s\n", r.name.c_str(), r.reads, r.overlaps,
            rr, ro);
  }
  for (const outputrow_t &o : s.outputs) {
    if (o.lines < 0)
      fprintf(out, "Summary: output %s: not written\n", o.name.c_str());
    else if (o.name.size() >= 4 && o.name.compare(o.name.size() - 4, 4, ".ovl") == 0)
      fprintf(out, "Summary: output %s: %lld lines, %lld overlaps\n", o.name.c_str(), o.lines,
              o.overlaps);
    else
      fprintf(out, "Summary: output %s: %lld lines\n", o.name.c_str(), o.lines);
  }
  // The CPU time is that of this process alone; the children's figures in the clock are not added.
  fprintf(out, "Summary: wall time %.2f s, CPU time %.2f s, peak memory %.1f MB\n", c.wall,
          c.user + c.system, c.peak_mb);
}
