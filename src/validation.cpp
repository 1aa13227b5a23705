#include "validation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compaction.h"
#include "explain.h"
#include "general/runlog.h"
#include "general/system.h"
#include "reciprocity.h"
#include "redundant.h"

namespace {

// The overlap `p` of read `self` is rejected: its partner does not overlap `b`, the
// partner of the end's best overlap `best`, or `b` is removed.
void ExplainRejected(const seqovl_t *table, int32_t self, const UT_array *list, const ovlwith_t &p,
                     const ovlwith_t &best) {
  const int32_t b = best.id;
  const bool gone = table[b].status == -1;
  ExplainOverlapRemoved(
      "ValidateOverlaps", gone ? "best-partner-removed" : "not-consistent-with-best", self,
      ExplainEnd(table, self, list), p,
      gone ? ExplainFormat("the partner of the best overlap at this end (%d, len %d) is removed", b,
                           best.len)
           : ExplainFormat("read %d, partner of the best overlap at this end (len %d), lists no "
                           "overlap with read %d",
                           b, best.len, p.id));
}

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
// len=<len>": one for every overlap that validation meets, so made by hand rather
// than by the C library's formatting.
void TraceDecision(const char *label, int32_t self, int32_t c, int32_t b, int flag, int32_t len) {
  fputs(label, stderr);
  char line[128];  // the rest: five numbers of at most 11 characters, and the words
  char *p = line;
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
  fwrite(line, 1, static_cast<size_t>(p - line), stderr);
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
    if (r.seqlen == 0 || r.status == -1) continue;
    int64_t portance = static_cast<int64_t>(r.seqlen) + r.wing3 + r.wing5;
    o[n++] = {static_cast<int32_t>(id), static_cast<int32_t>(portance)};
  }
  std::stable_sort(o, o + n, [](const portance_t &a, const portance_t &b) {
    return a.portance > b.portance;
  });
  *order = o;
}

void ValidateOverlapsOneEnd(seqovl_t *table, UT_array *list, int32_t self, const char *label) {
  SortListOnDecreasingOvlLen(list);
  ovlwith_t *e = OvlData(list);
  const unsigned n = list->i;
  unsigned best = 0;
  while (best < n && (e[best].len == 0 || e[best].flag == -1)) best++;
  if (best == n) return;
  const int32_t b = e[best].id;
  for (unsigned i = 0; i < n; i++) __builtin_prefetch(&table[e[i].id]);
  for (unsigned i = 0; i < n; i++) {
    ovlwith_t &p = e[i];
    if (p.len == 0) continue;
    const int32_t c = p.id;
    const bool undecided = p.flag == 0;
    if (undecided) {
      if (i == best) {
        p.flag = 1;
      } else if (table[b].status == -1) {
        p.flag = -1;
      } else {
        const seqovl_t &partner = table[b];
        p.flag = (HasOverlapWithOneEnd(partner.ovl3, c) || HasOverlapWithOneEnd(partner.ovl5, c))
                     ? 1
                     : -1;
      }
    }
    TraceDecision(label, self, c, b, p.flag, p.len);
    if (p.flag == -1) {
      if (undecided && ExplainOn() && ExplainedPair(self, c))
        ExplainRejected(table, self, list, p, e[best]);
      p.len = 0;
    } else {
      SelectReciprocalOverlap(table, c, self);
    }
  }
}

int ValidateOverlaps(seqovl_t *table, uint32_t max, const portance_t *order, int count) {
  Date("ValidateOverlaps");
  for (int k = 0; k < count; k++) {
    // The reads come in no order of memory: ask for the records a few reads ahead,
    // and for the lists of the next one.
    if (k + 4 < count) __builtin_prefetch(&table[order[k + 4].id]);
    if (k + 1 < count) {
      const seqovl_t &next = table[order[k + 1].id];
      __builtin_prefetch(next.ovl3);
      __builtin_prefetch(next.ovl5);
    }
    const int32_t id = order[k].id;
    if (table[id].status == -1) continue;
    ValidateOverlapsOneEnd(table, table[id].ovl3, id, "3");
    ValidateOverlapsOneEnd(table, table[id].ovl5, id, "5");
  }
  return CompressListOfOverlaps(table, max, 1);
}
