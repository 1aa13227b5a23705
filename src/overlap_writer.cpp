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
};

void *NewResult(void *) { return new dumpresult_t; }
void ClearResult(void *, void *r) {
  dumpresult_t *d = static_cast<dumpresult_t *>(r);
  d->text.clear();
  d->lines = 0;
}
void FreeResult(void *, void *r) { delete static_cast<dumpresult_t *>(r); }

// Whether the overlap of a line is held: it passes the line filter, both its reads are
// in play, and its query's list at the end it reaches holds it.
bool LineHeld(const dumpctx_t *ctx, const ovlline_t &o) {
  const seqovl_t *table = ctx->table;
  if (!PassesLineFilter(o, ctx->minovl, ctx->minpci)) return false;
  if (table[o.qid].status == kRemoved || table[o.tid].status == kRemoved) return false;
  const seqovl_t &q = table[o.qid];
  const int end = OverlapEnd(o);
  return end != 0 && HoldsOverlap(table, &o, end == 3 ? q.ovl3 : q.ovl5, ctx->mode);
}

// Whether a PAF record is copied: it stands for at least one line, and every line it
// stands for is held.
bool PafRecordHeld(const dumpctx_t *ctx, const pafrecord_t &r, int32_t qid, int32_t tid, int32_t endslack) {
  paflines_t made;
  PafRecordToLines(r, qid, tid, endslack, &made);
  if (made.count == 0) return false;
  for (int k = 0; k < made.count; k++)
    if (!LineHeld(ctx, made.line[k])) return false;
  return true;
}

// The PAF records of a block that are copied, in one walk over its lines: a record
// that names a removed read is passed over by its names alone, the query by its first
// field, found once for its run of records (minimap2 groups a query's records), the
// target by its sixth field, looked up in batches so that the name table's memory is
// asked for ahead (a target turns up all over the file, and its slot is rarely in the
// cache); the others are read in full and copied when every line they stand for is
// held. A record with a name the reads lack is never copied (such a read is absent).
// Every line was checked by the load; one that is no longer sound (the file changed)
// is the block's fault, as in the load.
void ScanPafForDump(const dumpctx_t *ctx, ovlblock_t *b, dumpresult_t *res) {
  const readnames_t &names = *b->input->names;
  const seqovl_t *table = ctx->table;
  struct pending_t {
    const char *line;
    size_t len;
    long long n;
    int32_t qid;
    const char *tname;  // null: no sixth field
    size_t tlen;
    uint32_t hash;
  };
  constexpr int kBatch = 16;
  pending_t batch[kBatch];
  int count = 0;
  bool fault = false;
  auto settle = [&]() {
    for (int i = 0; i < count; i++)
      if (batch[i].tname != nullptr) ReadNamePrefetchText(names, batch[i].hash);
    for (int i = 0; i < count && !fault; i++) {
      const pending_t &t = batch[i];
      const int32_t tid = t.tname != nullptr ? FindReadNameHashed(names, t.hash, t.tname, t.tlen) : -1;
      if (tid >= 0 && table[tid].status == kRemoved) continue;
      if (t.len > kMaxOverlapLine) {
        b->bad = t.n;
        b->badkind = PASS_TOO_LONG;
        fault = true;
        break;
      }
      pafrecord_t r;
      const char *why = nullptr;
      const int rc = ScanPafLine(t.line, t.len, &r, &why);
      if (rc == PAF_BAD) {
        b->bad = t.n;
        b->badkind = PASS_MALFORMED;
        b->why = why;
        fault = true;
        break;
      }
      if (rc == PAF_BLANK || t.qid < 0 || tid < 0) continue;
      if (!PafRecordHeld(ctx, r, t.qid, tid, b->input->endslack)) continue;
      res->text.append(t.line, t.len);
      res->text.push_back('\n');
      res->lines++;
    }
    count = 0;
  };
  const char *p = b->data;
  const char *end = b->data + b->len;
  const char *lastname = nullptr;  // the last query name, its read, and whether it is removed
  size_t lastlen = 0;
  int32_t lastid = -1;
  bool lastgone = false;
  long long n = 0;
  while (p < end && !fault) {
    const char *line;
    const size_t len = NextBlockLine(p, end, &line);
    n++;
    const char *stop = line + len;
    const char *tab;
    if (lastname != nullptr && len > lastlen && line[lastlen] == '\t' && SameName(line, lastname, lastlen)) {
      tab = line + lastlen;
    } else if ((tab = static_cast<const char *>(memchr(line, '\t', len))) != nullptr) {
      lastname = line;
      lastlen = static_cast<size_t>(tab - line);
      lastid = FindReadName(names, line, lastlen);
      lastgone = lastid >= 0 && table[lastid].status == kRemoved;
    }
    pending_t &q = batch[count];
    q = {line, len, n, -1, nullptr, 0, 0};
    if (tab != nullptr) {
      if (lastgone) continue;
      q.qid = lastid;
      const char *t = tab;
      for (int k = 0; k < 4 && t != nullptr; k++)
        t = static_cast<const char *>(memchr(t + 1, '\t', static_cast<size_t>(stop - t - 1)));
      const char *tend = t != nullptr ? static_cast<const char *>(memchr(t + 1, '\t', static_cast<size_t>(stop - t - 1))) : nullptr;
      if (tend != nullptr) {
        q.tname = t + 1;
        q.tlen = static_cast<size_t>(tend - q.tname);
        q.hash = ReadNameHash(q.tname, q.tlen);
        ReadNamePrefetch(names, q.hash);
      }
    }
    if (++count == kBatch) settle();
  }
  if (!fault) settle();
  b->lines = n;
  b->markers = 0;
}

void Scan(void *c, ovlblock_t *b) {
  const dumpctx_t *ctx = static_cast<const dumpctx_t *>(c);
  dumpresult_t *res = static_cast<dumpresult_t *>(b->result);
  const seqovl_t *table = ctx->table;
  // Every line that a dump reads was checked by the load (or written by an earlier
  // dump from such lines), and the stream layer refuses a file that changed since:
  // a line whose query or target is removed is passed over by its first two fields
  // (a PAF record by its names: ScanPafForDump).
  if (b->input->format == OVLFORMAT_PAF) {
    ScanPafForDump(ctx, b, res);
    return;
  }
  auto removed = [&, table, max = ctx->max](const char *line, size_t len) {
    uint32_t q, t;
    return PeekLineReads(line, len, &q, &t) && q <= max && t <= max &&
           (table[q].status == kRemoved || table[t].status == kRemoved);
  };
  // A line is copied when its overlap is held.
  ScanBlockRecordsSkipping(b, ctx->max, removed,
                           [&](const ovlline_t *lines, int count, const char *text, size_t len, long long) {
                             if (count != 1 || !LineHeld(ctx, lines[0])) return;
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

bool HoldsOverlap(const seqovl_t *table, const ovlline_t *probe, const ovllist_t *list, int mode) {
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
                       const ovlline_t *probe, const ovllist_t *list, int mode) {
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
  // The scan passes over every record whose query read is removed: so may the reading.
  passopts_t opts = pass;
  if (opts.runs != nullptr) {
    opts.gone = [](const void *t, int32_t qid) { return static_cast<const seqovl_t *>(t)[qid].status == kRemoved; };
    opts.gonectx = table;
  }
  std::string marker;
  dumpcount_t n = {0, 0};
  if (RunOverlapPass("DumpOverlaps", input, max, fns, &ctx, &marker, opts)) {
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
