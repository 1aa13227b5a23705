#include "validation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compaction.h"
#include "general/runlog.h"
#include "general/system.h"
#include "readranges.h"
#include "reciprocity.h"
#include "redundant.h"
#include "workerpool.h"

namespace {

// Appends the decimal text of v at `to`; returns the end.
char *PutInt(char *to, int64_t v) {
  if (v < 0) {
    *to++ = '-';
    v = -v;
  }
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) *to++ = digits[--n];
  return to;
}

char *PutText(char *to, const char *text) {
  while (*text != '\0') *to++ = *text++;
  return to;
}

// One line per decision, "<end>: <read> => <partner> (best=<id>), selected=<flag>,
// len=<len>", appended to `out`: one for every overlap that validation meets, so made
// by hand rather than by the C library's formatting.
void TraceDecision(std::string &out, const char *label, int32_t self, int32_t c, int32_t b,
                   int flag, int32_t len) {
  char line[160];  // the label, five numbers of at most 11 characters, and the words
  char *p = line;
  p = PutText(p, label);
  p = PutText(p, ": ");
  p = PutInt(p, self);
  p = PutText(p, " => ");
  p = PutInt(p, c);
  p = PutText(p, " (best=");
  p = PutInt(p, b);
  p = PutText(p, "), selected=");
  p = PutInt(p, flag);
  p = PutText(p, ", len=");
  p = PutInt(p, len);
  *p++ = '\n';
  out.append(line, static_cast<size_t>(p - line));
}

void Flush(std::string &out) {
  fwrite(out.data(), 1, out.size(), stderr);
  out.clear();
}

// The first record that can be the best of an end: non-zero length, not rejected;
// n when there is none.
unsigned BestOf(const ovlwith_t *e, unsigned n) {
  unsigned best = 0;
  while (best < n && (e[best].len == 0 || e[best].flag == kRejected)) best++;
  return best;
}

// The decision on an undecided record of partner c that is not the best of its end:
// selected when the best record's partner b is not removed and lists c at either end.
int16_t Decide(const seqovl_t *table, int32_t b, int32_t c) {
  if (table[b].status == kRemoved) return kRejected;
  const seqovl_t &partner = table[b];
  return HasOverlapWithOneEnd(partner.ovl3, c) || HasOverlapWithOneEnd(partner.ovl5, c) ? kSelected : kRejected;
}

// A record decided in the turn of read `self`: its trace line, and for a rejected
// one its record and the length 0 that drops it. The trace goes to `out`; the line of
// a followed read goes to standard error at once, after the trace so far.
void Settle(const seqovl_t *table, int32_t self, const char *label, ovlwith_t &p,
            const ovlwith_t &best, std::string &out, removals_t *rec, bool trace = true) {
  if (trace) TraceDecision(out, label, self, p.id, best.id, p.flag, p.len);
  if (p.flag != kRejected) return;
  if (rec != nullptr) {
    if (Following(rec, self) || Following(rec, p.id)) Flush(out);
    RecordOverlap(rec, table[best.id].status == kRemoved ? RULE_BEST_REMOVED : RULE_INCONSISTENT, self,
                  label[0] == '3' ? 3 : 5, p, 0, best.id);
  }
  p.len = 0;
}

// Whether read c, in its turn, selected an overlap with read `a`: a record of its
// lists for `a` that was not rejected. Only the records for `a` are looked at.
bool SelectedBy(const seqovl_t &c, int32_t a) {
  for (const ovllist_t *list : {c.ovl3, c.ovl5}) {
    const ovlwith_t *e = OvlData(list);
    for (unsigned i = 0, n = OvlCount(list); i < n; i++)
      if (e[i].id == a && e[i].len != 0 && e[i].flag != kRejected) return true;
  }
  return false;
}

}  // namespace

int SortPortanceDecreasing(const void *a, const void *b) {
  const portance_t *x = static_cast<const portance_t *>(a);
  const portance_t *y = static_cast<const portance_t *>(b);
  if (x->portance > y->portance) return -1;
  if (x->portance < y->portance) return 1;
  return 0;
}

void InitPortance(portance_t **order, int count, const seqovl_t *table, uint32_t max) {
  portance_t *o = static_cast<portance_t *>(malloc(sizeof(portance_t) * (count > 0 ? count : 1)));
  if (o == nullptr) OutOfMemory("the validation order");
  int n = 0;
  for (uint64_t id = 0; id <= max && n < count; id++) {
    const seqovl_t &r = table[id];
    if (r.seqlen == 0 || r.status == kRemoved) continue;
    int64_t portance = static_cast<int64_t>(r.seqlen) + r.wing3 + r.wing5;
    o[n++] = {static_cast<int32_t>(id), static_cast<int32_t>(portance)};
  }
  std::stable_sort(o, o + n, [](const portance_t &a, const portance_t &b) {
    return a.portance > b.portance;
  });
  *order = o;
}

void ValidateOverlapsOneEnd(seqovl_t *table, ovllist_t *list, int32_t self, const char *label,
                            removals_t *rec) {
  SortListOnDecreasingOvlLen(list);
  ovlwith_t *e = OvlData(list);
  const unsigned n = list->i;
  const unsigned best = BestOf(e, n);
  if (best == n) return;
  const int32_t b = e[best].id;
  for (unsigned i = 0; i < n; i++) __builtin_prefetch(&table[e[i].id]);
  std::string out;
  for (unsigned i = 0; i < n; i++) {
    ovlwith_t &p = e[i];
    if (p.len == 0) continue;
    const bool undecided = p.flag == kUndecided;
    if (undecided) p.flag = i == best ? kSelected : Decide(table, b, p.id);
    Settle(table, self, label, p, e[best], out, rec);
    if (p.flag != kRejected) SelectReciprocalOverlap(table, p.id, self);
  }
  Flush(out);
}

// The turns of the reads, one after the other, would make every record wait for the
// turns before it. They need not: the lists come compacted (every record has a
// non-zero length and is not rejected), and in the turns nothing that a turn looks
// at changes, but one thing: a partner whose turn came earlier and selected the
// overlap has made it selected. The lists' membership, the statuses and the best
// record of every end stay as they were, and a record's length goes to 0 only in its
// own read's turn. So the turns are made in passes over ranges of reads, each
// reading only what the others do not write at the time:
//   1. every list of a read in the order is sorted, as its turn sorts it;
//   2. every undecided record is decided as in its read's turn;
//   3. a record whose partner came earlier in the order and there selected the
//      overlap is selected (the partner's record is as its own turn left it: only
//      this read could have changed it, and it comes later);
//   4. in the order, the trace line of every record, and rejected records dropped.
// The trace, the lists and the flags of every record that is not dropped come out
// as from the turns one by one.
stagedone_t ValidateOverlaps(seqovl_t *table, uint32_t max, const portance_t *order, int count,
                             const stagectx_t &cx) {
  Date("ValidateOverlaps");
  stagedone_t done;
  // Each read's place in the order; -1 for reads that take no turn.
  std::vector<int32_t> rank(static_cast<size_t>(max) + 1, -1);
  for (int k = 0; k < count; k++)
    if (table[order[k].id].status != kRemoved) rank[static_cast<size_t>(order[k].id)] = k;
  auto turns = [&](auto &&each) {
    ForEachReadRange(cx.threads, max, [&](uint64_t first, uint64_t last) -> int64_t {
      for (uint64_t id = first; id <= last; id++)
        if (rank[id] >= 0) each(static_cast<int32_t>(id));
      return 0;
    });
  };
  turns([&](int32_t id) {
    SortListOnDecreasingOvlLen(table[id].ovl3);
    SortListOnDecreasingOvlLen(table[id].ovl5);
  });
  turns([&](int32_t id) {
    for (ovllist_t *list : {table[id].ovl3, table[id].ovl5}) {
      ovlwith_t *e = OvlData(list);
      const unsigned n = list->i;
      const unsigned best = BestOf(e, n);
      if (best == n) continue;
      for (unsigned i = 0; i < n; i++) __builtin_prefetch(&table[e[i].id]);
      for (unsigned i = 0; i < n; i++)
        if (e[i].len != 0 && e[i].flag == kUndecided) e[i].flag = i == best ? kSelected : Decide(table, e[best].id, e[i].id);
    }
  });
  turns([&](int32_t id) {
    const int32_t own = rank[static_cast<size_t>(id)];
    bool self_selected = false;  // an overlap of the read with itself, selected in its turn
    for (ovllist_t *list : {table[id].ovl3, table[id].ovl5}) {
      ovlwith_t *e = OvlData(list);
      const unsigned n = list->i;
      for (unsigned i = 0; i < n; i++) __builtin_prefetch(&table[e[i].id]);
      for (unsigned i = 0; i < n; i++) {
        ovlwith_t &p = e[i];
        if (p.len == 0) continue;
        if (p.id == id) {
          if (self_selected) p.flag = kSelected;
          if (p.flag != kRejected) self_selected = true;
          continue;
        }
        const int32_t other = rank[static_cast<size_t>(p.id)];
        if (p.flag != kSelected && other >= 0 && other < own && SelectedBy(table[p.id], id)) p.flag = kSelected;
      }
    }
  });
  // The trace in the order: windows of the order cut in one slice per thread, each
  // slice's lines made into its own text, the texts written in turn. Explanations
  // go out as they come, so they want one slice.
  struct tracejob_t {
    seqovl_t *table;
    const portance_t *order;
    const std::vector<int32_t> *rank;
    removals_t *rec;
    bool trace;
    int first, end;  // the window: order[first..end)
    std::vector<std::string> texts;
    std::vector<long long> rejected;  // per slice
  } job{table, order, &rank, cx.removals, cx.trace, 0, 0, std::vector<std::string>(static_cast<size_t>(cx.threads)),
        std::vector<long long>(static_cast<size_t>(cx.threads), 0)};
  const int parts = static_cast<int>(job.texts.size());
  constexpr int kSliceReads = 4096;  // a slice's text stays within a few megabytes
  for (job.first = 0; job.first < count; job.first = job.end) {
    job.end = std::min(count, job.first + parts * kSliceReads);
    RunOnWorkers(parts, [](void *ctx, int part) {
      tracejob_t &j = *static_cast<tracejob_t *>(ctx);
      const int step = (j.end - j.first + static_cast<int>(j.texts.size()) - 1) /
                       static_cast<int>(j.texts.size());
      const int from = j.first + part * step, to = std::min(j.end, from + step);
      for (int k = from; k < to; k++) {
        // The reads come in no order of memory: ask for the records a few reads
        // ahead, and for the lists of the next one.
        if (k + 4 < to) __builtin_prefetch(&j.table[j.order[k + 4].id]);
        if (k + 1 < to) {
          const seqovl_t &next = j.table[j.order[k + 1].id];
          __builtin_prefetch(next.ovl3);
          __builtin_prefetch(next.ovl5);
        }
        const int32_t id = j.order[k].id;
        if ((*j.rank)[static_cast<size_t>(id)] != k) continue;
        for (ovllist_t *list : {j.table[id].ovl3, j.table[id].ovl5}) {
          ovlwith_t *e = OvlData(list);
          const unsigned n = list->i;
          const unsigned best = BestOf(e, n);
          if (best == n) continue;
          const ovlwith_t chosen = e[best];
          const char *label = list == j.table[id].ovl3 ? "3" : "5";
          for (unsigned i = 0; i < n; i++) {
            if (e[i].len == 0) continue;
            if (e[i].flag == kRejected) j.rejected[static_cast<size_t>(part)]++;
            Settle(j.table, id, label, e[i], chosen, j.texts[static_cast<size_t>(part)], j.rec, j.trace);
          }
        }
      }
    }, &job);
    for (std::string &text : job.texts) Flush(text);
  }
  for (long long n : job.rejected) done.overlaps += n;
  done.live = CompressListOfOverlaps(table, max, 1, cx, &done.clean, false, &done.held);
  return done;
}
