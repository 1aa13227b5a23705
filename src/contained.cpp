#include "contained.h"

#include <cstdio>
#include <vector>

#include "general/runlog.h"
#include "ovlpass.h"

namespace {

struct containctx_t {
  seqovl_t *table;
  uint32_t max;
  int removed = 0;
};

void *NewResult(void *) { return new std::vector<containment_t>; }
void ClearResult(void *, void *r) { static_cast<std::vector<containment_t> *>(r)->clear(); }
void FreeResult(void *, void *r) { delete static_cast<std::vector<containment_t> *>(r); }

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
void Apply(containctx_t *ctx, const std::vector<containment_t> &lines) {
  seqovl_t *table = ctx->table;
  for (const containment_t &k : lines) {
    if (table[k.outer].status != 2) continue;
    if (table[k.inner].status != -1) {
      table[k.inner].status = -1;
      ctx->removed++;
    }
  }
}

void Commit(void *c, ovlblock_t *b) {
  Apply(static_cast<containctx_t *>(c), *static_cast<std::vector<containment_t> *>(b->result));
}

}  // namespace

void RemoveContained(const char *path, seqovl_t *table, uint32_t max, int minwing,
                     const std::vector<containment_t> *known) {
  Date("RemoveContained");
  containctx_t ctx;
  ctx.table = table;
  ctx.max = max;
  const ovlpassfns_t fns = {nullptr, NewResult, ClearResult, Scan, Commit, FreeResult};
  if (known != nullptr)
    Apply(&ctx, *known);
  else
    RunOverlapPass("RemoveContained", path, max, fns, &ctx, nullptr);
  int removed = ctx.removed;
  fprintf(stderr, "# contained sequences (removed): %d\n", removed);

  Date("RemoveNearlyContained");
  for (uint64_t id = 0; id <= max; id++) {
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
      r.status = -1;
      removed++;
    }
  }
  fprintf(stderr, "# contained+nearly contained sequences (removed): %d\n", removed);
}
