#include "overlap_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "anchors.h"
#include "general/hugemem.h"
#include "general/runlog.h"
#include "general/system.h"
#include "ovlpass.h"
#include "paflists.h"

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
  int32_t qstart;
  int32_t qlen;
  int32_t end;  // 3, 5, or 0 for a line that reaches neither end
  long long n;  // its line within the block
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
  std::vector<long long> containedat;  // the line within the block of each
  // Rules that set aside lines of reads beyond the table (PAF reads that the FASTA
  // lacks, numbered at the commit), counted once the table has room for them.
  std::vector<std::pair<int32_t, rule_t>> laterules;
  histogram_t identity = HistNew(HIST_IDENTITY);  // the block's overlap lines
  histogram_t length = HistNew(HIST_LOG);
};

struct loadctx_t {
  loadfilter_t filter;
  seqovl_t *table;
  uint32_t max;
  const std::vector<bool> *infasta;
  removals_t *rec = nullptr;
  bool histograms = true;  // lines counted by identity and length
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
  containments_t *containments = nullptr;  // kept while `keeping`
  bool keeping = false;
  // PAF: names that the reads lack, numbered after the reads' (from `base`) in order
  // of first appearance as the blocks are committed; the lines of their reads as
  // queries wait for the table to have room for them (`grow`).
  readnames_t extra;
  uint32_t base = 0;
  std::function<seqovl_t *(const readnames_t &extra, uint32_t *max)> grow;
  std::vector<loadrec_t> waiting;
  std::vector<std::pair<int32_t, rule_t>> laterules;
  std::string first_extra_file;
  long long first_extra_line = 0;
  paflists_t lists;  // PAF: the accepted lines, held until every line is in
  hugevector_t<linerun_t> *runs = nullptr;  // while noting them
};

// Runs noted at most: a quarter of the lines, and this many more.
const size_t kRunsBeyondLines = 1 << 16;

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
  lr->containedat.clear();
  lr->laterules.clear();
  lr->shortq.clear();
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

// What a load does with one overlap line, on the thread that scanned its block (or,
// for a PAF record naming a read the reads lack, at its commit): the counts and
// histograms, and the accepted line for the commit. A read beyond the table (such a
// PAF read) is absent from the FASTA, in no anchor slice, and its rule counts wait.
void TakeLine(const loadctx_t *ctx, loadresult_t *res, const ovlline_t &o, long long lineno) {
  const loadfilter_t &f = ctx->filter;
  const std::vector<bool> *infasta = ctx->infasta;
  removals_t *rec = ctx->rec;
  const uint32_t max = ctx->max;
  if (ctx->histograms) {
    HistAdd(&res->identity, o.pci);
    HistAdd(&res->length, OverlapLength(o));
  }
  if (infasta != nullptr) {
    if (static_cast<size_t>(o.qid) >= infasta->size() || !(*infasta)[static_cast<size_t>(o.qid)]) {
      res->absent.push_back(o.qid);
      res->absentat.push_back(lineno);
    }
    if (static_cast<size_t>(o.tid) >= infasta->size() || !(*infasta)[static_cast<size_t>(o.tid)]) {
      res->absent.push_back(o.tid);
      res->absentat.push_back(lineno);
    }
  }
  if (ctx->keeping) {
    containment_t k;
    if (ContainmentOf(o, &k)) {
      res->contained.push_back(k);
      res->containedat.push_back(lineno);
    }
  }
  const bool beyond = static_cast<uint32_t>(o.qid) > max || static_cast<uint32_t>(o.tid) > max;
  const int why = beyond && f.mode == LOAD_MODE_COVERAGE ? LOAD_OTHER_SLICE : LoadRejection(o, f, ctx->table);
  if (why != LOAD_KEPT) {
    if (why < kRuleCount) {
      res->rule[why - kFirstLoadRule]++;
      if (rec != nullptr) {
        if (static_cast<uint32_t>(o.qid) > max)
          res->laterules.push_back({o.qid, static_cast<rule_t>(why)});
        else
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
  // Written in place: a record built aside and copied in whole waits on its own
  // narrower stores.
  loadrec_t &r = res->recs.emplace_back();
  r.e.id = o.tid;
  r.e.len = static_cast<int32_t>(ovlen);
  if (f.mode == LOAD_MODE_COVERAGE)
    r.e.start = o.qstart;
  else
    r.e.wing = static_cast<int32_t>(rawwing < ovlen ? rawwing : ovlen);
  r.e.pci = o.pci;
  r.e.flag = kUndecided;
  r.e.spare = 0;
  r.qstart = o.qstart;
  r.qid = o.qid;
  r.qlen = o.qlen;
  r.end = OverlapEnd(o);
  r.n = lineno;
}

void Scan(void *c, ovlblock_t *b) {
  const loadctx_t *ctx = static_cast<const loadctx_t *>(c);
  loadresult_t *res = static_cast<loadresult_t *>(b->result);
  const bool paf = b->input->format == OVLFORMAT_PAF;
  ScanBlockLines(b, ctx->max, [&](const ovlline_t &o, const char *, size_t, long long lineno) {
    TakeLine(ctx, res, o, lineno);
  });
  // A PAF record gives lines to two reads, and a read's lines are spread over the
  // whole file: they are held at the commits and laid out once all are in
  // (paflists.h). A FALCON file holds each read's lines together: its lists take the
  // runs laid out here.
  if (!paf) BuildRuns(res, ctx->filter.mode);
}

// Files one accepted line in the table (in file order).
void FileLine(loadctx_t *ctx, const loadrec_t &r) {
  const int mode = ctx->filter.mode;
  seqovl_t &q = ctx->table[r.qid];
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
      if (q.status != kRemoved) ctx->neither.push_back({r.qid, r.qstart, r.qstart + r.e.len, r.qlen});
    }
    q.status = kRemoved;
  }
  if (q.seqlen == 0) q.seqlen = r.qlen;
}

// Holds one accepted PAF line for its list.
void PendLine(loadctx_t *ctx, const loadrec_t &r) {
  const int32_t end = ListOf(r, ctx->filter.mode);
  if (end != 0) PafListsAdd(&ctx->lists, r.qid, end, r.e);
}

// The number of a read's name: the reads', else one of the names they lack (numbered
// now if new, after the reads' and those before it).
int32_t NameNumber(loadctx_t *ctx, const readnames_t &names, const char *name, size_t len, bool *fresh) {
  *fresh = false;
  const int32_t id = FindReadName(names, name, len);
  if (id >= 0) return id;
  const int32_t k = AddReadName(&ctx->extra, name, len, fresh);
  return static_cast<int32_t>(ctx->base) + k;
}

// Merges two lists in file order by their lines within the block.
template <class T>
void MergeByLine(std::vector<T> *a, std::vector<long long> *aat, const std::vector<T> &b,
                 const std::vector<long long> &bat) {
  if (b.empty()) return;
  std::vector<T> out;
  std::vector<long long> outat;
  size_t i = 0, j = 0;
  while (i < a->size() || j < b.size()) {
    if (j == b.size() || (i < a->size() && (*aat)[i] <= bat[j])) {
      out.push_back((*a)[i]);
      outat.push_back((*aat)[i++]);
    } else {
      out.push_back(b[j]);
      outat.push_back(bat[j++]);
    }
  }
  a->swap(out);
  aat->swap(outat);
}

// The PAF records of a block that name a read the reads lack: numbered, made into
// their lines, and taken as the scan takes the others, into the block's result in
// file order.
void TakeAsideRecords(loadctx_t *ctx, ovlblock_t *b, loadresult_t *res) {
  const readnames_t &names = *b->input->names;
  loadresult_t late;
  for (long long &n : late.rule) n = 0;
  std::vector<ovlblock_t::pafreads_t> lateids;  // the records' reads, as the scan gives the others'
  for (const ovlblock_t::asiderecord_t &a : b->aside) {
    pafrecord_t r;
    const char *why = nullptr;
    ScanPafLine(b->data + a.at, a.len, &r, &why);
    bool fresh;
    const int32_t qid = NameNumber(ctx, names, r.qname, r.qnamelen, &fresh);
    if (fresh && ctx->first_extra_file.empty()) {
      ctx->first_extra_file = b->path;
      ctx->first_extra_line = b->first_line + a.n - 1;
    }
    const int32_t tid = NameNumber(ctx, names, r.tname, r.tnamelen, &fresh);
    if (fresh && ctx->first_extra_file.empty()) {
      ctx->first_extra_file = b->path;
      ctx->first_extra_line = b->first_line + a.n - 1;
    }
    paflines_t made;
    PafRecordToLines(r, qid, tid, b->input->endslack, &made);
    b->selfs += made.self;
    b->internal += made.internal;
    b->made += made.count;
    for (int k = 0; k < made.count; k++) TakeLine(ctx, &late, made.line[k], a.n);
    lateids.push_back({qid, r.qlen, tid, r.tlen, a.n});
  }
  // Each list of the block in file order, the lines of these records among the others.
  std::vector<long long> at, lateat;
  for (const loadrec_t &r : res->recs) at.push_back(r.n);
  for (const loadrec_t &r : late.recs) lateat.push_back(r.n);
  MergeByLine(&res->recs, &at, late.recs, lateat);
  std::vector<long long> idsat, lateidsat;
  for (const ovlblock_t::pafreads_t &r : b->pafreads) idsat.push_back(r.n);
  for (const ovlblock_t::pafreads_t &r : lateids) lateidsat.push_back(r.n);
  MergeByLine(&b->pafreads, &idsat, lateids, lateidsat);
  MergeByLine(&res->absent, &res->absentat, late.absent, late.absentat);
  MergeByLine(&res->contained, &res->containedat, late.contained, late.containedat);
  for (int k = 0; k < kLoadRules; k++) res->rule[k] += late.rule[k];
  HistMerge(&res->identity, late.identity);
  HistMerge(&res->length, late.length);
  res->shortq.insert(res->shortq.end(), late.shortq.begin(), late.shortq.end());
  res->laterules.insert(res->laterules.end(), late.laterules.begin(), late.laterules.end());
}

void Commit(void *c, ovlblock_t *b) {
  loadctx_t *ctx = static_cast<loadctx_t *>(c);
  loadresult_t *res = static_cast<loadresult_t *>(b->result);
  // PAF records naming reads the reads lack, when the run makes room for them.
  if (!b->aside.empty() && ctx->grow) TakeAsideRecords(ctx, b, res);
  // PAF: every record gives each of its reads the one length the input has for it
  // (checked in file order, here, so that the line reported is the same for any
  // number of threads).
  for (const ovlblock_t::pafreads_t &r : b->pafreads) {
    const size_t top = static_cast<size_t>(std::max(r.qid, r.tid));
    if (top >= ctx->paflen.size()) ctx->paflen.resize(top + 1, -1);
    const char *why = nullptr;
    if (!PafRecordLengthsAgree(&ctx->paflen[static_cast<size_t>(r.qid)], r.qlen,
                               &ctx->paflen[static_cast<size_t>(r.tid)], r.tlen, &why)) {
      b->bad = r.n;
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
  const bool paf = b->input->format == OVLFORMAT_PAF;
  for (const loadrec_t &r : res->recs) {
    if (static_cast<uint32_t>(r.qid) > ctx->max) {
      ctx->waiting.push_back(r);
      continue;
    }
    FileLine(ctx, r);
    // The lists, in file order (PAF: held for the layout; FALCON: the block's runs below).
    if (paf) PendLine(ctx, r);
  }
  ctx->laterules.insert(ctx->laterules.end(), res->laterules.begin(), res->laterules.end());
  // The lines accounted for: the file's, or the lines that PAF records made.
  ctx->counts.lines += paf ? b->made + b->blanks : b->lines;
  ctx->counts.blank += b->blanks;
  ctx->counts.markers += b->markers;
  for (int k = 0; k < kLoadRules; k++) ctx->counts.rule[k] += res->rule[k];
  HistMerge(&ctx->counts.identity, res->identity);
  HistMerge(&ctx->counts.length, res->length);
  ctx->shortq.insert(ctx->shortq.end(), res->shortq.begin(), res->shortq.end());
  if (ctx->runs != nullptr && !b->runs.empty()) {
    ctx->runs->append(b->runs.data(), b->runs.size());
    if (ctx->runs->size() > static_cast<size_t>(ctx->counts.lines / 4) + kRunsBeyondLines) ctx->runs = nullptr;
  }
  // The block's runs in order, after the blocks before.
  for (listrun_t &run : res->runs) {
    seqovl_t &q = ctx->table[run.qid];
    OvlListTakeRun(run.end == 3 ? q.ovl3 : q.ovl5, run.entries, run.count);
  }
  res->runs.clear();
  for (size_t i = 0; i < res->absent.size(); i++) {
    size_t id = static_cast<size_t>(res->absent[i]);
    if (id >= ctx->counted.size()) continue;  // a name the reads lack: counted apart
    if (ctx->counted[id]) continue;
    ctx->counted[id] = true;
    if (ctx->absent_reads++ == 0) {
      ctx->first_absent = res->absent[i];
      ctx->first_absent_line = b->first_line + res->absentat[i] - 1;
      ctx->first_absent_file = b->path;
    }
  }
  if (ctx->keeping) {
    containments_t &all = *ctx->containments;
    if (all.size() + res->contained.size() > static_cast<size_t>(ctx->counts.loaded) + kMaxExtraContainments) {
      ctx->keeping = false;
      all.release();
    } else {
      all.append(res->contained.data(), res->contained.size());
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
  ctx.histograms = x->histograms;
  ctx.infasta = x->infasta != nullptr && x->infasta->size() > max ? x->infasta : nullptr;
  if (ctx.infasta != nullptr) ctx.counted.assign(static_cast<size_t>(max) + 1, false);
  if (x->containments != nullptr) {
    x->containments->clear();
    ctx.containments = x->containments;
    ctx.keeping = true;
  }
  if (input.format == OVLFORMAT_PAF) {
    PafListsInit(&ctx.lists, max);
    ctx.paflen.assign(static_cast<size_t>(max) + 1, -1);
    if (input.names != nullptr) ctx.base = ReadNameCount(*input.names);
    ctx.grow = x->grow;
  }
  passopts_t opts = pass;
  if (x->runs != nullptr) {
    x->runs->clear();
    if (input.pieces.size() == 1) {
      opts.note_runs = true;
      ctx.runs = x->runs;
    }
  }
  const ovlpassfns_t fns = {nullptr, NewResult, ClearResult, Scan, Commit, FreeResult};
  RunOverlapPass("LoadOverlaps", input, max, fns, &ctx, nullptr, opts);
  std::vector<int32_t>().swap(ctx.paflen);
  const uint32_t extra = ReadNameCount(ctx.extra);
  if (extra > 0) {
    // Room for the reads that only PAF records name, then their lines.
    uint32_t newmax = max;
    ctx.table = table = ctx.grow(ctx.extra, &newmax);
    ctx.max = max = newmax;
    if (ctx.rec != nullptr)
      for (const std::pair<int32_t, rule_t> &r : ctx.laterules) CountLoadRule(ctx.rec, r.first, r.second);
    for (const loadrec_t &r : ctx.waiting) {
      FileLine(&ctx, r);
      PendLine(&ctx, r);
    }
    if (ctx.infasta != nullptr) ctx.counted.resize(static_cast<size_t>(max) + 1, false);
    for (uint32_t k = 0; k < extra; k++) ctx.counted[ctx.base + k] = true;
  }
  std::vector<loadrec_t>().swap(ctx.waiting);
  if (input.format == OVLFORMAT_PAF) PafListsLayOut(&ctx.lists, table);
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
  if (extra > 0) {
    size_t len;
    const char *name = ReadName(ctx.extra, 0, &len);
    fprintf(stderr,
            "Warning: %u read(s) named in the overlap file >%s< are not in the FASTA file; the "
            "first is >%.*s< (line %lld); they are numbered after the FASTA's reads\n",
            extra, ctx.first_extra_file.c_str(), static_cast<int>(len), name, ctx.first_extra_line);
  } else if (ctx.counts.unknown > 0 && !ctx.grow)
    fprintf(stderr,
            "Warning: %lld PAF record(s) name a read that is not in the FASTA file (set aside); "
            "the first is >%s< (line %lld of >%s<)\n",
            ctx.counts.unknown, ctx.first_unknown.c_str(), ctx.first_unknown_line,
            ctx.first_unknown_file.c_str());
  if (ctx.rec != nullptr) RemovalsLoadDone(ctx.rec, table, ctx.neither, ctx.shortq);
  if (x->absent != nullptr) x->absent->swap(ctx.counted);
  if (x->counts != nullptr) *x->counts = ctx.counts;
}
