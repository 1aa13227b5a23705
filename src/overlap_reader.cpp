#include "overlap_reader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "anchors.h"
#include "general/hugemem.h"
#include "general/runlog.h"
#include "general/system.h"
#include "ovlpass.h"

namespace {

bool PassesAnchorTest(const ovlline_t &o, UT_array **regions, int spemode) {
  int touching = 0;
  if (FindAnchor(regions, o.qid, o.qstart, o.qend)) touching++;
  if (!(spemode <= 1 && touching == 1) && FindAnchor(regions, o.tid, o.tstart, o.tend)) touching++;
  return touching >= spemode;
}

// One accepted line, as the scan hands it to the commit.
struct loadrec_t {
  ovlwith_t e;
  int32_t qid;
  int32_t qlen;
  int32_t end;  // 3, 5, or 0 for a line that reaches neither end
};

// A run of accepted lines for the same list, in file order: its entries are laid out
// by the worker that scanned the block, in memory that the list takes over at the
// commit (so that the memory is first touched on the workers, side by side).
struct listrun_t {
  int32_t qid;
  int32_t end;  // the list: 3 for ovl3, 5 for ovl5
  ovlwith_t *entries;
  unsigned count;
};

struct loadresult_t {
  std::vector<loadrec_t> recs;
  std::vector<listrun_t> runs;
  long long rule[kLoadRules];  // lines set aside by each loading rule
  std::vector<readlength_t> shortq;  // reads set aside as short queries, with the length
  std::vector<int32_t> absent;      // reads not in the FASTA file, in line order
  std::vector<long long> absentat;  // line within the block of each
  std::vector<containment_t> contained;
  histogram_t identity = HistNew(HIST_IDENTITY);  // the block's overlap lines
  histogram_t length = HistNew(HIST_LOG);
  std::vector<readlength_t> paflens;  // PAF: each line's reads with their lengths
  std::vector<long long> paflensat;   // the line within the block of each pair
};

struct loadctx_t {
  loadfilter_t filter;
  seqovl_t *table;
  uint32_t max;
  const std::vector<bool> *infasta;
  removals_t *rec = nullptr;
  loadcounts_t counts;
  std::vector<neitherend_t> neither;  // reads removed for a line reaching neither end
  std::vector<readlength_t> shortq;   // reads set aside as short queries, in file order
  int unexpected = 0;
  std::vector<bool> counted;        // absent reads already counted
  long long absent_reads = 0;
  int64_t first_absent = -1;
  long long first_absent_line = 0;
  std::string first_absent_file;
  std::vector<int32_t> paflen;  // PAF: the length that records gave each read, -1 none yet
  std::string first_unknown, first_unknown_file;
  long long first_unknown_line = 0;
  std::vector<containment_t> *containments = nullptr;  // kept while `keeping`
  bool keeping = false;
};

// Runs that no commit took (the pass ended at a fault) stay where they are: their
// memory lives to the end of the process, as the lists' does.
void DropRuns(loadresult_t *lr) { lr->runs.clear(); }

void *NewResult(void *) {
  loadresult_t *lr = new loadresult_t;
  for (long long &n : lr->rule) n = 0;
  return lr;
}
void ClearResult(void *, void *r) {
  loadresult_t *lr = static_cast<loadresult_t *>(r);
  DropRuns(lr);
  lr->recs.clear();
  lr->absent.clear();
  lr->absentat.clear();
  lr->contained.clear();
  lr->shortq.clear();
  lr->paflens.clear();
  lr->paflensat.clear();
  for (long long &n : lr->rule) n = 0;
  lr->identity = HistNew(HIST_IDENTITY);
  lr->length = HistNew(HIST_LOG);
}
void FreeResult(void *, void *r) {
  DropRuns(static_cast<loadresult_t *>(r));
  delete static_cast<loadresult_t *>(r);
}

// The list that an accepted line goes to: 3 or 5, or 0 for none (a line of the
// filtering load that reaches neither end; the coverage load puts those in ovl5).
inline int32_t ListOf(const loadrec_t &r, int mode) { return r.end != 0 ? r.end : mode == LOAD_MODE_COVERAGE ? 5 : 0; }

// Lays out the block's accepted lines as runs for the lists, in one piece of memory
// for the whole block: each group of consecutive lines of the same query gives the
// run of its 3' list, then that of its 5' list, each in file order. (The lines of a
// read sorted by target reach its two ends in turn: a run per end, not per turn.)
void BuildRuns(loadresult_t *res, int mode) {
  const std::vector<loadrec_t> &recs = res->recs;
  size_t filed = 0;
  for (const loadrec_t &r : recs) filed += ListOf(r, mode) != 0;
  if (filed == 0) return;
  ovlwith_t *at = static_cast<ovlwith_t *>(HugeAlloc(filed * sizeof(ovlwith_t)));
  if (at == nullptr) OutOfMemory("an overlap list");
  for (size_t i = 0; i < recs.size();) {
    size_t j = i + 1;
    while (j < recs.size() && recs[j].qid == recs[i].qid) j++;
    for (int32_t list : {3, 5}) {
      unsigned count = 0;
      for (size_t k = i; k < j; k++)
        if (ListOf(recs[k], mode) == list) at[count++] = recs[k].e;
      if (count == 0) continue;
      res->runs.push_back({recs[i].qid, list, at, count});
      at += count;
    }
    i = j;
  }
}

void Scan(void *c, ovlblock_t *b) {
  loadctx_t *ctx = static_cast<loadctx_t *>(c);
  loadresult_t *res = static_cast<loadresult_t *>(b->result);
  const loadfilter_t &f = ctx->filter;
  const std::vector<bool> *infasta = ctx->infasta;
  removals_t *rec = ctx->rec;
  const bool paf = b->input->format == OVLFORMAT_PAF;
  ScanBlockLines(b, ctx->max, [&](const ovlline_t &o, const char *, size_t, long long lineno) {
    if (paf) {
      res->paflens.push_back({o.qid, o.qlen});
      res->paflens.push_back({o.tid, o.tlen});
      res->paflensat.push_back(lineno);
    }
    HistAdd(&res->identity, o.pci);
    HistAdd(&res->length, OverlapLength(o));
    if (infasta != nullptr) {
      if (!(*infasta)[static_cast<size_t>(o.qid)]) {
        res->absent.push_back(o.qid);
        res->absentat.push_back(lineno);
      }
      if (!(*infasta)[static_cast<size_t>(o.tid)]) {
        res->absent.push_back(o.tid);
        res->absentat.push_back(lineno);
      }
    }
    if (ctx->keeping) {
      containment_t k;
      if (ContainmentOf(o, &k)) res->contained.push_back(k);
    }
    const int why = LoadRejection(o, f, ctx->table);
    if (why != LOAD_KEPT) {
      if (why < kRuleCount) {
        res->rule[why - kFirstLoadRule]++;
        if (rec != nullptr) {
          CountLoadRule(rec, o.qid, static_cast<rule_t>(why));
          // The length the rule compared, once per run of lines of the read.
          if (why == LOAD_SHORT_QUERY && (res->shortq.empty() || res->shortq.back().id != o.qid))
            res->shortq.push_back({o.qid, o.qlen});
        }
      }
      return;
    }
    int64_t ovlen = OverlapLength(o);
    int64_t rawwing = RawWing(o);
    loadrec_t r;
    r.e.id = o.tid;
    r.e.len = static_cast<int32_t>(ovlen);
    r.e.wing = static_cast<int32_t>(rawwing < ovlen ? rawwing : ovlen);
    r.e.start = o.qstart;
    r.e.strand = o.tstrand;
    r.e.pci = o.pci;
    r.e.flag = kUndecided;
    r.qid = o.qid;
    r.qlen = o.qlen;
    r.end = OverlapEnd(o);
    res->recs.push_back(r);
  });
  // A PAF record gives lines to two reads, and a read's lines are spread over the
  // whole file: its lists grow at the commits, entry by entry. A FALCON file holds
  // each read's lines together: its lists take the runs laid out here.
  if (!paf) BuildRuns(res, f.mode);
}

void Commit(void *c, ovlblock_t *b) {
  loadctx_t *ctx = static_cast<loadctx_t *>(c);
  loadresult_t *res = static_cast<loadresult_t *>(b->result);
  // PAF: every record gives each of its reads the one length the input has for it
  // (checked in file order, here, so that the line reported is the same for any
  // number of threads).
  for (size_t i = 0; i < res->paflens.size(); i++) {
    const readlength_t &r = res->paflens[i];
    const char *why = nullptr;
    if (!PafReadLengthAgrees(&ctx->paflen[static_cast<size_t>(r.id)], r.len, i % 2 == 0, &why)) {
      b->bad = res->paflensat[i / 2];
      b->badkind = PASS_MALFORMED;
      b->why = why;
      return;
    }
  }
  ctx->counts.records += b->records;
  ctx->counts.selfs += b->selfs;
  ctx->counts.internal += b->internal;
  ctx->counts.unknown += b->unknown;
  if (b->unknown > 0 && ctx->first_unknown.empty()) {
    ctx->first_unknown = b->unknown_name;
    ctx->first_unknown_file = b->path;
    ctx->first_unknown_line = b->first_line + b->unknown_line - 1;
  }
  const int mode = ctx->filter.mode;
  seqovl_t *table = ctx->table;
  const std::vector<loadrec_t> &recs = res->recs;
  for (size_t i = 0; i < recs.size(); i++) {
    const loadrec_t &r = recs[i];
    seqovl_t &q = table[r.qid];
    ctx->counts.loaded++;
    q.qlen = r.qlen;
    if (r.end == 3) {
      if (mode != LOAD_MODE_COVERAGE && r.e.pci > q.bestpci3) q.bestpci3 = r.e.pci;
    } else if (r.end == 5) {
      if (mode != LOAD_MODE_COVERAGE && r.e.pci > q.bestpci5) q.bestpci5 = r.e.pci;
    } else if (mode != LOAD_MODE_COVERAGE) {
      ctx->unexpected++;
      if (ctx->rec != nullptr) {
        CountLoadRule(ctx->rec, r.qid, RULE_NEITHER_END);
        if (q.status != kRemoved)
          ctx->neither.push_back({r.qid, r.e.start, r.e.start + r.e.len, r.qlen});
      }
      q.status = kRemoved;
    }
    if (q.seqlen == 0) q.seqlen = r.qlen;
  }
  // The lines accounted for: the file's, or the lines that PAF records made.
  ctx->counts.lines += b->input->format == OVLFORMAT_PAF ? b->made + b->blanks : b->lines;
  ctx->counts.blank += b->blanks;
  ctx->counts.markers += b->markers;
  for (int k = 0; k < kLoadRules; k++) ctx->counts.rule[k] += res->rule[k];
  HistMerge(&ctx->counts.identity, res->identity);
  HistMerge(&ctx->counts.length, res->length);
  ctx->shortq.insert(ctx->shortq.end(), res->shortq.begin(), res->shortq.end());
  // The lists, in file order: the block's runs in order, after the blocks before
  // (PAF: the block's lines, one by one).
  if (b->input->format == OVLFORMAT_PAF) {
    for (const loadrec_t &r : recs) {
      const int32_t list = ListOf(r, mode);
      if (list == 0) continue;
      UT_array *l = list == 3 ? table[r.qid].ovl3 : table[r.qid].ovl5;
      if (l->i == l->n) OvlListReserve(l, l->n == 0 ? 8 : 1);
      OvlData(l)[l->i++] = r.e;
    }
  }
  for (listrun_t &run : res->runs) {
    seqovl_t &q = table[run.qid];
    OvlListTakeRun(run.end == 3 ? q.ovl3 : q.ovl5, run.entries, run.count);
  }
  res->runs.clear();
  for (size_t i = 0; i < res->absent.size(); i++) {
    size_t id = static_cast<size_t>(res->absent[i]);
    if (ctx->counted[id]) continue;
    ctx->counted[id] = true;
    if (ctx->absent_reads++ == 0) {
      ctx->first_absent = res->absent[i];
      ctx->first_absent_line = b->first_line + res->absentat[i] - 1;
      ctx->first_absent_file = b->path;
    }
  }
  if (ctx->keeping) {
    std::vector<containment_t> &all = *ctx->containments;
    if (all.size() + res->contained.size() > static_cast<size_t>(ctx->counts.loaded) + kMaxExtraContainments) {
      ctx->keeping = false;
      std::vector<containment_t>().swap(all);
    } else {
      all.insert(all.end(), res->contained.begin(), res->contained.end());
    }
  }
}

}  // namespace

int LoadRejection(const ovlline_t &o, const loadfilter_t &f, const seqovl_t *table) {
  if (f.mode == LOAD_MODE_COVERAGE) {
    if (table[o.qid].slice != table[o.tid].slice) return LOAD_OTHER_SLICE;
    if (OverlapLength(o) < f.minovl) return LOAD_SHORT_OVERLAP;
    return LOAD_KEPT;
  }
  if (o.qlen < f.minseqlen) return LOAD_SHORT_QUERY;
  if (o.tlen < f.minseqlen) return LOAD_SHORT_TARGET;
  if (IsContainmentType(&o)) return LOAD_CONTAINMENT;
  if (f.mode == LOAD_MODE_ANCHORS && !PassesAnchorTest(o, f.regions, f.spemode)) return LOAD_NO_ANCHOR;
  if (o.identity < f.minpci) return LOAD_LOW_IDENTITY;
  if (RawWing(o) < 0) return LOAD_NEGATIVE_WING;
  if (OverlapLength(o) < f.minovl) return LOAD_SHORT_OVERLAP;
  return LOAD_KEPT;
}

void LoadOverlaps(const char *path, seqovl_t *table, uint32_t max, const loadfilter_t &f,
                  const passopts_t &pass, loadextras_t *x) {
  LoadOverlaps(FalconFile(path), table, max, f, pass, x);
}

void LoadOverlaps(const ovlinput_t &input, seqovl_t *table, uint32_t max, const loadfilter_t &f,
                  const passopts_t &pass, loadextras_t *x) {
  loadextras_t none;
  if (x == nullptr) x = &none;
  Date("LoadOverlaps");
  fprintf(stderr, "Mode = %d\n", f.mode);
  loadctx_t ctx;
  ctx.filter = f;
  ctx.table = table;
  ctx.max = max;
  ctx.rec = f.mode != LOAD_MODE_COVERAGE ? x->removals : nullptr;
  ctx.infasta = x->infasta != nullptr && x->infasta->size() > max ? x->infasta : nullptr;
  if (ctx.infasta != nullptr) ctx.counted.assign(static_cast<size_t>(max) + 1, false);
  if (x->containments != nullptr) {
    x->containments->clear();
    ctx.containments = x->containments;
    ctx.keeping = true;
  }
  if (input.format == OVLFORMAT_PAF) ctx.paflen.assign(static_cast<size_t>(max) + 1, -1);
  const ovlpassfns_t fns = {nullptr, NewResult, ClearResult, Scan, Commit, FreeResult};
  RunOverlapPass("LoadOverlaps", input, max, fns, &ctx, nullptr, pass);
  std::vector<int32_t>().swap(ctx.paflen);
  if (x->kept != nullptr) *x->kept = ctx.keeping;
  ctx.counts.neither = ctx.unexpected;
  fprintf(stderr, "# unexpected format: %d\n", ctx.unexpected);
  fprintf(stderr, "# ovl loaded: %lld\n", ctx.counts.loaded);
  if (ctx.absent_reads > 0)
    fprintf(stderr,
            "Warning: %lld read(s) named in the overlap file >%s< are not in the FASTA file; the "
            "first is read %lld (line %lld)\n",
            ctx.absent_reads, ctx.first_absent_file.c_str(), static_cast<long long>(ctx.first_absent),
            ctx.first_absent_line);
  if (ctx.counts.unknown > 0)
    fprintf(stderr,
            "Warning: %lld PAF record(s) name a read that is not in the FASTA file (set aside); "
            "the first is >%s< (line %lld of >%s<)\n",
            ctx.counts.unknown, ctx.first_unknown.c_str(), ctx.first_unknown_line,
            ctx.first_unknown_file.c_str());
  if (ctx.rec != nullptr) RemovalsLoadDone(ctx.rec, table, ctx.neither, ctx.shortq);
  if (x->absent != nullptr) x->absent->swap(ctx.counted);
  if (x->counts != nullptr) *x->counts = ctx.counts;
}
