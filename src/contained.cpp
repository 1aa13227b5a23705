/*
 * Marks reads as removed in two steps, the first driven by containment records and the second by
 * the overlap lists in the table. The records come either from a pass over the input, where Scan
 * gathers them into each block's result and Commit hands them to Apply, or from the caller's
 * `known` list, which goes to Apply directly. The second step skips reads that are already
 * removed, so it must run after the first, and the second printed count includes the first.
 */
#include "contained.h"

#include <cstdio>
#include <vector>

#include "general/runlog.h"
#include "ovlpass.h"
#include "readranges.h"

namespace {

struct containctx_t {
  seqovl_t *table;
  uint32_t max;
  removals_t *rec;
  int removed = 0;
};

void *NewResult(void *) { return new std::vector<containment_t>; }
void ClearResult(void *, void *r) { static_cast<std::vector<containment_t> *>(r)->clear(); }
void FreeResult(void *, void *r) { delete static_cast<std::vector<containment_t> *>(r); }

// Fills only the block's own result and looks at no status: whether a container still counts
// depends on the lines before it, so that test waits for Apply.
void Scan(void *c, ovlblock_t *b) {
  const containctx_t *ctx = static_cast<const containctx_t *>(c);
  std::vector<containment_t> *res = static_cast<std::vector<containment_t> *>(b->result);
  ScanBlockLines(b, ctx->max, [&](const ovlline_t &o, const char *, size_t, long long) {
    containment_t k;
    if (ContainmentOf(o, &k)) res->push_back(k);
  });
}

// Statuses are read as they stand now, line after line in file order: a container
// removed by an earlier line no longer removes the reads inside it.
inline void Apply(containctx_t *ctx, const containment_t &k) {
  seqovl_t *table = ctx->table;
  if (table[k.outer].status != kPassedWings) return;
  // A read reported inside several containers is counted and recorded once, with the first
  // container that applies.
  if (table[k.inner].status != kRemoved) {
    if (ctx->rec != nullptr) RecordRead(ctx->rec, RULE_CONTAINED, k.inner, k.outer);
    table[k.inner].status = kRemoved;
    ctx->removed++;
  }
}

void Commit(void *c, ovlblock_t *b) {
  containctx_t *ctx = static_cast<containctx_t *>(c);
  for (const containment_t &k : *static_cast<std::vector<containment_t> *>(b->result)) Apply(ctx, k);
}

}  // namespace

stagedone_t RemoveContained(const ovlinput_t &input, seqovl_t *table, uint32_t max, int minwing,
                            const stagectx_t &cx, const passopts_t &pass,
                            const containments_t *known) {
  Date("RemoveContained");
  containctx_t ctx;
  ctx.table = table;
  ctx.max = max;
  ctx.rec = cx.removals;
  const ovlpassfns_t fns = {nullptr, NewResult, ClearResult, Scan, Commit, FreeResult};
  // The lines the load kept stand for the file's.
  if (known != nullptr) {
    for (const containment_t &k : *known) Apply(&ctx, k);
  } else {
    RunOverlapPass("RemoveContained", input, max, fns, &ctx, nullptr, pass);
  }
  int removed = ctx.removed;
  fprintf(stderr, "# contained sequences (removed): %d\n", removed);

  Date("RemoveNearlyContained");
  // Each read's own lists and status only: ranges of reads can run side by side.
  removed += static_cast<int>(ForEachReadRange(cx.threads, max, [&](uint64_t first, uint64_t last) -> int64_t {
    int64_t gone = 0;
    for (uint64_t id = first; id <= last; id++) {
      seqovl_t &r = table[id];
      if (r.seqlen == 0 || r.status == kRemoved) continue;
      // The most bases that a single overlap leaves uncovered. It starts at 0, so a read with no
      // overlap of nonzero length is removed whenever minwing is positive, while a minwing of 0
      // removes nothing.
      int64_t outside = 0;
      const ovllist_t *lists[2] = {r.ovl3, r.ovl5};
      for (const ovllist_t *list : lists) {
        const ovlwith_t *e = OvlData(list);
        for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
          if (e[i].len == 0) continue;
          int64_t m = static_cast<int64_t>(r.qlen) - e[i].len;
          if (m > outside) outside = m;
        }
      }
      // With qlen 10000 and overlaps of 9800 and 9500 bases, outside is 500: the read goes at
      // minwing 501 and stays at minwing 500.
      if (outside < minwing) {
        if (cx.removals != nullptr)
          RecordRead(cx.removals, RULE_NEARLY_CONTAINED, static_cast<int32_t>(id), -1, 0,
                     static_cast<int32_t>(outside), r.qlen);
        r.status = kRemoved;
        gone++;
      }
    }
    return gone;
  }));
  fprintf(stderr, "# contained+nearly contained sequences (removed): %d\n", removed);
  stagedone_t done;
  done.reads = removed;
  return done;
}

stagedone_t RemoveContained(const char *path, seqovl_t *table, uint32_t max, int minwing,
                            const stagectx_t &cx, const passopts_t &pass,
                            const containments_t *known) {
  return RemoveContained(FalconFile(path), table, max, minwing, cx, pass, known);
}
