#include "overlap_writer.h"

#include <cstdio>
#include <cstring>
#include <vector>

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
  std::vector<uint8_t> gone;  // PAF: 1 for each line (from 1) of a record naming a removed read
};

void *NewResult(void *) { return new dumpresult_t; }
void ClearResult(void *, void *r) {
  dumpresult_t *d = static_cast<dumpresult_t *>(r);
  d->text.clear();
  d->lines = 0;
}
void FreeResult(void *, void *r) { delete static_cast<dumpresult_t *>(r); }

// Marks the PAF records of a block that name a removed read, by line within the
// block (from 1): the query by its first field, found once for its run of records
// (minimap2 groups a query's records); for a record whose query is in play, the
// target by its sixth field, looked up in batches so that the name table's memory is
// asked for ahead (a target turns up all over the file, and its slot is rarely in the
// cache). A record with a name the reads lack is not marked.
void MarkRemovedRecords(const ovlblock_t *b, const seqovl_t *table, std::vector<uint8_t> *gone) {
  const readnames_t &names = *b->input->names;
  struct pending_t {
    long long n;
    const char *name;
    size_t len;
    uint32_t hash;
  };
  constexpr int kBatch = 16;
  pending_t batch[kBatch];
  int count = 0;
  auto settle = [&]() {
    for (int i = 0; i < count; i++) ReadNamePrefetchText(names, batch[i].hash);
    for (int i = 0; i < count; i++) {
      const pending_t &t = batch[i];
      const int32_t tid = FindReadNameHashed(names, t.hash, t.name, t.len);
      (*gone)[static_cast<size_t>(t.n)] = tid >= 0 && table[tid].status == kRemoved;
    }
    count = 0;
  };
  gone->assign(1, 0);
  const char *p = b->data;
  const char *end = b->data + b->len;
  const char *lastname = nullptr;  // the last query name, and whether its read is removed
  size_t lastlen = 0;
  bool lastgone = false;
  for (long long n = 1; p < end; n++) {
    const char *line;
    const size_t len = NextBlockLine(p, end, &line);
    gone->push_back(0);
    const char *stop = line + len;
    const char *tab;
    if (lastname != nullptr && len > lastlen && line[lastlen] == '\t' && memcmp(line, lastname, lastlen) == 0) {
      tab = line + lastlen;
    } else {
      tab = static_cast<const char *>(memchr(line, '\t', len));
      if (tab == nullptr) continue;
      lastname = line;
      lastlen = static_cast<size_t>(tab - line);
      const int32_t qid = FindReadName(names, line, lastlen);
      lastgone = qid >= 0 && table[qid].status == kRemoved;
    }
    if (lastgone) {
      (*gone)[static_cast<size_t>(n)] = 1;
      continue;
    }
    const char *t = tab;
    for (int k = 0; k < 4 && t != nullptr; k++)
      t = static_cast<const char *>(memchr(t + 1, '\t', static_cast<size_t>(stop - t - 1)));
    if (t == nullptr) continue;
    const char *tname = t + 1;
    const char *tend = static_cast<const char *>(memchr(tname, '\t', static_cast<size_t>(stop - tname)));
    if (tend == nullptr) continue;
    pending_t &q = batch[count++];
    q = {n, tname, static_cast<size_t>(tend - tname), 0};
    q.hash = ReadNameHash(q.name, q.len);
    ReadNamePrefetch(names, q.hash);
    if (count == kBatch) settle();
  }
  settle();
}

void Scan(void *c, ovlblock_t *b) {
  const dumpctx_t *ctx = static_cast<const dumpctx_t *>(c);
  dumpresult_t *res = static_cast<dumpresult_t *>(b->result);
  const seqovl_t *table = ctx->table;
  // Every line that a dump reads was checked by the load (or written by an earlier
  // dump from such lines), and the stream layer refuses a file that changed since:
  // a line whose query or target is removed is passed over by its first two fields
  // (a PAF record by its names, marked beforehand).
  const bool paf = b->input->format == OVLFORMAT_PAF;
  if (paf) MarkRemovedRecords(b, table, &res->gone);
  auto removed = [&, table, max = ctx->max](const char *line, size_t len, long long n) {
    if (paf) return res->gone[static_cast<size_t>(n)] != 0;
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
