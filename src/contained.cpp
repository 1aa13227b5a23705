#include "contained.h"

#include <cstdio>
#include <vector>

#include "explain.h"
#include "general/runlog.h"
#include "ovlpass.h"
#include "readranges.h"

namespace {

// A containment line of a block, with its line within the block (a block holds far
// fewer than 2^31 lines).
struct containline_t {
  containment_t k;
  int32_t lineno;
};

struct containctx_t {
  seqovl_t *table;
  uint32_t max;
  const char *path;
  int removed = 0;
};

const char *StatusText(int16_t status) {
  return status == -1 ? "is removed" : "did not pass the wing check";
}

// The containment line `line` says that the named read `k.inner` lies inside
// `k.outer`: said before the line takes effect.
void ExplainContainment(const seqovl_t *table, const containment_t &k, long long line,
                        const char *path) {
  const int16_t inner = table[k.inner].status, outer = table[k.outer].status;
  if (inner == -1) return;  // already gone, for a reason said before
  if (outer == 2)
    ExplainReadRemoved("RemoveContained", "contained", k.inner, line,
                       ExplainFormat("inside read %d by line %lld of >%s< (read %d passed the "
                                     "wing check)",
                                     k.outer, line, path, k.outer));
  else
    ExplainNote("RemoveContained", "containment-ignored", k.inner, line,
                ExplainFormat("line %lld of >%s< says it lies inside read %d, which %s", line,
                              path, k.outer, StatusText(outer)));
}

void *NewResult(void *) { return new std::vector<containline_t>; }
void ClearResult(void *, void *r) { static_cast<std::vector<containline_t> *>(r)->clear(); }
void FreeResult(void *, void *r) { delete static_cast<std::vector<containline_t> *>(r); }

void Scan(void *c, ovlblock_t *b) {
  const containctx_t *ctx = static_cast<const containctx_t *>(c);
  std::vector<containline_t> *res = static_cast<std::vector<containline_t> *>(b->result);
  ScanBlockLines(b, ctx->max, [&](const ovlline_t &o, const char *, size_t, long long n) {
    containment_t k;
    if (ContainmentOf(o, &k)) res->push_back({k, static_cast<int32_t>(n)});
  });
}

// Statuses are read as they stand now, line after line in file order: a container
// removed by an earlier line no longer removes the reads inside it.
inline void Apply(containctx_t *ctx, const containment_t &k) {
  seqovl_t *table = ctx->table;
  if (table[k.outer].status != 2) return;
  if (table[k.inner].status != -1) {
    table[k.inner].status = -1;
    ctx->removed++;
  }
}

void Commit(void *c, ovlblock_t *b) {
  containctx_t *ctx = static_cast<containctx_t *>(c);
  for (const containline_t &l : *static_cast<std::vector<containline_t> *>(b->result)) {
    if (ExplainOn() && Explained(l.k.inner))
      ExplainContainment(ctx->table, l.k, b->first_line + l.lineno - 1, ctx->path);
    Apply(ctx, l.k);
  }
}

// Read `id` is nearly contained: every remaining overlap leaves less than minwing
// of it outside.
void ExplainNearlyContained(const seqovl_t &r, int32_t id, int minwing) {
  int32_t shortest = -1, partner = -1;
  char end = 0;
  for (const UT_array *list : {r.ovl3, r.ovl5}) {
    const ovlwith_t *e = OvlData(list);
    for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
      if (e[i].len == 0 || (shortest >= 0 && e[i].len >= shortest)) continue;
      shortest = e[i].len;
      partner = e[i].id;
      end = list == r.ovl3 ? '3' : '5';
    }
  }
  if (shortest < 0)
    ExplainReadRemoved("RemoveNearlyContained", "nearly-contained", id, 0,
                       ExplainFormat("no remaining overlap: 0 < minwing %d", minwing));
  else
    ExplainReadRemoved(
        "RemoveNearlyContained", "nearly-contained", id, 0,
        ExplainFormat("qlen %d - shortest remaining overlap %d (with %d at its %c' end) = %lld "
                      "< minwing %d",
                      r.qlen, shortest, partner, end,
                      static_cast<long long>(r.qlen) - shortest, minwing));
}

}  // namespace

void RemoveContained(const char *path, seqovl_t *table, uint32_t max, int minwing,
                     const std::vector<containment_t> *known) {
  Date("RemoveContained");
  containctx_t ctx;
  ctx.table = table;
  ctx.max = max;
  ctx.path = path;
  const ovlpassfns_t fns = {nullptr, NewResult, ClearResult, Scan, Commit, FreeResult};
  // The lines the load kept stand for the file, unless the explanations want the
  // line numbers that only the file has.
  if (known != nullptr && !ExplainOn()) {
    for (const containment_t &k : *known) Apply(&ctx, k);
  } else {
    RunOverlapPass("RemoveContained", path, max, fns, &ctx, nullptr);
  }
  int removed = ctx.removed;
  fprintf(stderr, "# contained sequences (removed): %d\n", removed);

  Date("RemoveNearlyContained");
  // Each read's own lists and status only: ranges of reads can run side by side.
  removed += static_cast<int>(ForEachReadRange(max, [&](uint64_t first, uint64_t last) -> int64_t {
    int64_t gone = 0;
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &r = table[id];
      if (r.seqlen == 0 || r.status == -1) continue;
      int64_t outside = 0;
      const UT_array *lists[2] = {r.ovl3, r.ovl5};
      for (const UT_array *list : lists) {
        const ovlwith_t *e = OvlData(list);
        for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
          if (e[i].len == 0) continue;
          int64_t m = static_cast<int64_t>(r.qlen) - e[i].len;
          if (m > outside) outside = m;
        }
      }
      if (outside < minwing) {
        if (Explained(static_cast<int32_t>(id)))
          ExplainNearlyContained(r, static_cast<int32_t>(id), minwing);
        r.status = -1;
        gone++;
      }
    }
    return gone;
  }));
  fprintf(stderr, "# contained+nearly contained sequences (removed): %d\n", removed);
}
