#include "overlap_writer.h"

#include <cstdio>
#include <cstring>

#include "general/streams.h"
#include "ovlpass.h"

namespace {

struct dumpctx_t {
  seqovl_t *table;
  uint32_t max;
  int minovl;
  float minpci;
  int mode;
  FILE *out;
  const char *outpath;
  long long written = 0;
};

struct dumpresult_t {
  std::string text;  // the block's surviving lines
  long long lines = 0;
};

void *NewResult(void *) { return new dumpresult_t; }
void ClearResult(void *, void *r) {
  dumpresult_t *d = static_cast<dumpresult_t *>(r);
  d->text.clear();
  d->lines = 0;
}
void FreeResult(void *, void *r) { delete static_cast<dumpresult_t *>(r); }

void Scan(void *c, ovlblock_t *b) {
  const dumpctx_t *ctx = static_cast<const dumpctx_t *>(c);
  dumpresult_t *res = static_cast<dumpresult_t *>(b->result);
  const seqovl_t *table = ctx->table;
  // Every line that a dump reads was checked by the load (or written by an earlier
  // dump from such lines), and the stream layer refuses a file that changed since:
  // a line whose query or target is removed is passed over by its first two fields.
  // A PAF record names its reads by text in its first and sixth fields: found by
  // name (the query's once for its run of records, as minimap2 groups them).
  const bool paf = b->input->format == OVLFORMAT_PAF;
  const readnames_t *names = b->input->names;
  const char *lastname = nullptr;
  size_t lastlen = 0;
  int32_t lastid = -1;
  auto removed = [&, table, max = ctx->max](const char *line, size_t len) {
    if (paf) {
      const char *end = line + len;
      const char *tab = static_cast<const char *>(memchr(line, '\t', len));
      if (tab == nullptr) return false;
      const size_t qlen = static_cast<size_t>(tab - line);
      if (qlen != lastlen || memcmp(line, lastname, qlen) != 0) {
        lastname = line;
        lastlen = qlen;
        lastid = FindReadName(*names, line, qlen);
      }
      if (lastid >= 0 && table[lastid].status == kRemoved) return true;
      const char *t = tab;
      for (int k = 0; k < 4 && t != nullptr; k++)
        t = static_cast<const char *>(memchr(t + 1, '\t', static_cast<size_t>(end - t - 1)));
      if (t == nullptr) return false;
      const char *tname = t + 1;
      const char *tend = static_cast<const char *>(memchr(tname, '\t', static_cast<size_t>(end - tname)));
      if (tend == nullptr) return false;
      const int32_t tid = FindReadName(*names, tname, static_cast<size_t>(tend - tname));
      return tid >= 0 && table[tid].status == kRemoved;
    }
    uint32_t q, t;
    return PeekLineReads(line, len, &q, &t) && q <= max && t <= max &&
           (table[q].status == kRemoved || table[t].status == kRemoved);
  };
  // A line is copied when its overlap is held; a PAF record when the overlaps of
  // every line it stands for are.
  auto held = [&](const ovlline_t &o) {
    if (!PassesLineFilter(o, ctx->minovl, ctx->minpci)) return false;
    if (table[o.qid].status == kRemoved || table[o.tid].status == kRemoved) return false;
    const seqovl_t &q = table[o.qid];
    const int end = OverlapEnd(o);
    return end != 0 && HoldsOverlap(table, &o, end == 3 ? q.ovl3 : q.ovl5, ctx->mode);
  };
  ScanBlockRecordsSkipping(b, ctx->max, removed,
                           [&](const ovlline_t *lines, int count, const char *text, size_t len, long long) {
                             if (count == 0) return;
                             for (int k = 0; k < count; k++)
                               if (!held(lines[k])) return;
                             res->text.append(text, len);
                             res->text.push_back('\n');
                             res->lines++;
                           });
}

void Opened(void *c) {
  dumpctx_t *ctx = static_cast<dumpctx_t *>(c);
  ctx->out = GetStreamOut(ctx->outpath);
}

void Commit(void *c, ovlblock_t *b) {
  dumpctx_t *ctx = static_cast<dumpctx_t *>(c);
  const dumpresult_t *res = static_cast<const dumpresult_t *>(b->result);
  StreamWrite(ctx->out, ctx->outpath, res->text.data(), res->text.size());
  ctx->written += res->lines;
}

}  // namespace

bool HoldsOverlap(const seqovl_t *table, const ovlline_t *probe, const UT_array *list, int mode) {
  const ovlwith_t *e = OvlData(list);
  const int64_t ovlen = OverlapLength(*probe);
  for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
    if (table[e[i].id].status == kRemoved) continue;
    if (e[i].id != probe->tid) continue;
    if (mode != DUMP_ALL && e[i].flag != kSelected) continue;
    if (e[i].len != ovlen || e[i].pci != probe->pci) continue;
    return true;
  }
  return false;
}

int DumpOverlapsOneEnd(std::string *out, const char *line, size_t len, const seqovl_t *table,
                       const ovlline_t *probe, const UT_array *list, int mode) {
  if (!HoldsOverlap(table, probe, list, mode)) return 0;
  out->append(line, len);
  out->push_back('\n');
  return 1;
}

dumpcount_t DumpOverlaps(const char *inpath, seqovl_t *table, uint32_t max, const char *outpath,
                         int minovl, float minpci, int mode, const passopts_t &pass) {
  return DumpOverlaps(FalconFile(inpath), table, max, outpath, minovl, minpci, mode, pass);
}

dumpcount_t DumpOverlaps(const ovlinput_t &input, seqovl_t *table, uint32_t max, const char *outpath,
                         int minovl, float minpci, int mode, const passopts_t &pass) {
  dumpctx_t ctx;
  ctx.table = table;
  ctx.max = max;
  ctx.minovl = minovl;
  ctx.minpci = minpci;
  ctx.mode = mode;
  ctx.out = nullptr;
  ctx.outpath = outpath;
  const ovlpassfns_t fns = {Opened, NewResult, ClearResult, Scan, Commit, FreeResult};
  std::string marker;
  dumpcount_t n = {0, 0};
  if (RunOverlapPass("DumpOverlaps", input, max, fns, &ctx, &marker, pass)) {
    StreamWrite(ctx.out, outpath, marker.data(), marker.size());
    StreamWrite(ctx.out, outpath, "\n", 1);
    n.lines = 1;
  }
  CloseStream(outpath, ctx.out);
  fprintf(stderr, "%s dumped\n", outpath);
  n.overlaps = ctx.written;
  n.lines += ctx.written;
  return n;
}
