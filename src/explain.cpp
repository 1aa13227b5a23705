#include "explain.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "general/system.h"
#include "overlap_reader.h"

namespace explain_detail {
bool on = false;
std::vector<bool> named;
}  // namespace explain_detail

namespace {

struct explainstate_t {
  std::vector<int64_t> ids;                 // as named, repeats dropped
  std::vector<std::string> texts;           // their text
  std::vector<explainread_t> reads;         // one per identifier of `ids`
  std::unordered_map<int32_t, size_t> at;   // read of the table -> index in `reads`
  std::vector<size_t> byid;                 // indexes of the reads of the table, by identifier
  std::string fasta;                        // the FASTA file, for the messages
  bool finished = false;
};
explainstate_t g_explain;

explainread_t *Find(int32_t id) {
  if (!Explained(id)) return nullptr;
  auto it = g_explain.at.find(id);
  return it == g_explain.at.end() ? nullptr : &g_explain.reads[it->second];
}

// The overlap as the lines name it: "overlap Q -> T (Q's 3' end, len L, identity P)".
std::string OverlapText(int32_t query, char end, int32_t partner, int64_t len, int32_t pci) {
  return ExplainFormat("overlap %d -> %d (%d's %c' end, len %lld, identity %s)", query, partner,
                       query, end, static_cast<long long>(len), ExplainPci(pci).c_str());
}

void Record(explainread_t *r, explainevent_t &&e) {
  switch (e.kind) {
    case explainevent_t::SKIPPED_LINE:
      fprintf(stderr, "Explain: %s: read %d: line %lld (%d -> %d, len %lld, identity %s) skipped: %s\n",
              e.stage, e.read, e.line, e.query, e.partner, static_cast<long long>(e.len),
              ExplainPci(e.pci).c_str(), e.detail.c_str());
      break;
    case explainevent_t::OVERLAP_REMOVED:
      fprintf(stderr, "Explain: %s: read %d: %s removed: %s\n", e.stage, e.read,
              OverlapText(e.query, e.end, e.partner, e.len, e.pci).c_str(), e.detail.c_str());
      break;
    case explainevent_t::READ_REMOVED:
      fprintf(stderr, "Explain: %s: read %d removed: %s\n", e.stage, e.read, e.detail.c_str());
      break;
    case explainevent_t::NOTE:
      fprintf(stderr, "Explain: %s: read %d kept: %s\n", e.stage, e.read, e.detail.c_str());
      break;
  }
  if (e.kind == explainevent_t::READ_REMOVED && !r->removed) {
    r->removed = true;
    r->removal = static_cast<int>(r->events.size());
  }
  r->events.push_back(std::move(e));
}

explainevent_t Event(explainevent_t::kind_t kind, const char *stage, const char *rule, int32_t read) {
  explainevent_t e;
  e.kind = kind;
  e.stage = stage;
  e.rule = rule;
  e.read = read;
  e.query = -1;
  e.partner = -1;
  e.end = 0;
  e.len = 0;
  e.pci = 0;
  e.line = 0;
  return e;
}

// The overlaps of a list that the output keeps: those with a live partner.
unsigned LiveOverlaps(const seqovl_t *table, const UT_array *list) {
  const ovlwith_t *e = OvlData(list);
  unsigned n = 0;
  for (unsigned i = 0, count = OvlCount(list); i < count; i++)
    if (e[i].len > 0 && table[e[i].id].status != -1) n++;
  return n;
}

// The value of a rule's threshold as the user gave it: 97 -> "97", 95.5 -> "95.5".
std::string Number(double v) { return ExplainFormat("%g", v); }

}  // namespace

std::string ExplainFormat(const char *fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  vsnprintf(&out[0], out.size(), fmt, ap);
  va_end(ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string ExplainPci(int32_t pci) { return ExplainFormat("%.2f", pci / 100.0); }

bool ParseExplainList(const char *text, std::vector<int64_t> *ids,
                      std::vector<std::string> *texts) {
  ids->clear();
  if (texts != nullptr) texts->clear();
  if (text == nullptr) return false;
  const char *p = text;
  for (;;) {
    if (*p < '0' || *p > '9') return false;
    const char *start = p;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      int d = *p - '0';
      v = v > (INT64_MAX - d) / 10 ? INT64_MAX : v * 10 + d;
      p++;
    }
    bool seen = false;
    for (int64_t id : *ids) seen = seen || id == v;
    if (!seen) {
      ids->push_back(v);
      if (texts != nullptr) texts->emplace_back(start, p);
    }
    if (*p == '\0') return true;
    if (*p != ',') return false;
    p++;
  }
}

void ExplainOption(const char *value) {
  if (!ParseExplainList(value, &g_explain.ids, &g_explain.texts)) {
    fprintf(stderr,
            "ovsift/FATAL error: option --explain expects read identifiers (non-negative decimal "
            "integers) separated by commas, not >%s<\n",
            value != nullptr ? value : "");
    ExitProcess(1);
  }
}

void ExplainStart(uint32_t max, const std::vector<bool> &infasta, const char *fasta) {
  if (g_explain.ids.empty()) return;
  g_explain.fasta = fasta;
  explain_detail::named.assign(static_cast<size_t>(max) + 1, false);
  for (size_t k = 0; k < g_explain.ids.size(); k++) {
    const int64_t id = g_explain.ids[k];
    explainread_t r;
    r.id = id;
    r.name = g_explain.texts[k];
    r.intable = id >= 0 && id <= static_cast<int64_t>(max);
    r.infasta = r.intable && static_cast<size_t>(id) < infasta.size() &&
                infasta[static_cast<size_t>(id)];
    r.removed = false;
    r.removal = -1;
    if (r.intable) {
      explain_detail::named[static_cast<size_t>(id)] = true;
      g_explain.at[static_cast<int32_t>(id)] = g_explain.reads.size();
    }
    g_explain.reads.push_back(std::move(r));
  }
  for (size_t k = 0; k < g_explain.reads.size(); k++)
    if (g_explain.reads[k].intable) g_explain.byid.push_back(k);
  std::sort(g_explain.byid.begin(), g_explain.byid.end(), [](size_t a, size_t b) {
    return g_explain.reads[a].id < g_explain.reads[b].id;
  });
  explain_detail::on = true;
}

void ExplainFinish(const seqovl_t *table, uint32_t max, const char *output) {
  if (!explain_detail::on || g_explain.finished) return;
  g_explain.finished = true;
  if (output != nullptr) {
    // The last compaction removed reads without dropping the overlaps that point to
    // them; the dump leaves those out.
    for (uint64_t id = 0; id <= max; id++) {
      const seqovl_t &r = table[id];
      if (r.seqlen == 0 || r.status == -1) continue;
      const int32_t self = static_cast<int32_t>(id);
      for (const UT_array *list : {r.ovl3, r.ovl5}) {
        const ovlwith_t *e = OvlData(list);
        for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
          if (e[i].len <= 0 || table[e[i].id].status != -1 || !ExplainedPair(self, e[i].id))
            continue;
          ExplainOverlapRemoved("DumpOverlaps", "partner-removed", self,
                                list == r.ovl3 ? '3' : '5', e[i],
                                ExplainFormat("not written to >%s<: its partner, read %d, is removed",
                                              output, e[i].id));
        }
      }
    }
  }
  for (explainread_t &r : g_explain.reads) {
    if (!r.infasta)
      fprintf(stderr, "Explain: read %s: not among the reads of the FASTA file >%s<\n",
              r.name.c_str(), g_explain.fasta.c_str());
    if (!r.intable) continue;
    const seqovl_t &s = table[r.id];
    if (s.status != -1 && s.seqlen != 0) {
      fprintf(stderr,
              "Explain: read %lld: survived, with %u overlap(s) at its 3' end and %u at its 5' end\n",
              static_cast<long long>(r.id), LiveOverlaps(table, s.ovl3), LiveOverlaps(table, s.ovl5));
    } else if (r.removal >= 0) {
      const explainevent_t &e = r.events[static_cast<size_t>(r.removal)];
      fprintf(stderr, "Explain: read %lld: removed by %s: %s\n", static_cast<long long>(r.id),
              e.stage, e.detail.c_str());
    } else {
      fprintf(stderr, "Explain: read %lld: removed\n", static_cast<long long>(r.id));
    }
  }
}

const std::vector<explainread_t> &ExplainedReads() { return g_explain.reads; }

void ExplainReset() {
  g_explain = explainstate_t();
  explain_detail::on = false;
  explain_detail::named.clear();
}

char ExplainEnd(const seqovl_t *table, int32_t self, const UT_array *list) {
  return list == table[self].ovl3 ? '3' : '5';
}

void ExplainOverlapRemoved(const char *stage, const char *rule, int32_t self, char end,
                           const ovlwith_t &o, const std::string &detail) {
  for (int32_t who : {self, o.id}) {
    explainread_t *r = Find(who);
    if (r != nullptr) {
      explainevent_t e = Event(explainevent_t::OVERLAP_REMOVED, stage, rule, who);
      e.query = self;
      e.partner = o.id;
      e.end = end;
      e.len = o.len;
      e.pci = o.pci;
      e.detail = detail;
      Record(r, std::move(e));
    }
    if (self == o.id) break;  // an overlap of a read with itself: one line
  }
}

namespace {

// An event about a read as a whole (removed, or a note), when the read is explained.
void RecordReadEvent(explainevent_t::kind_t kind, const char *stage, const char *rule,
                     int32_t id, long long line, const std::string &detail) {
  explainread_t *r = Find(id);
  if (r == nullptr) return;
  explainevent_t e = Event(kind, stage, rule, id);
  e.line = line;
  e.detail = detail;
  Record(r, std::move(e));
}

}  // namespace

void ExplainReadRemoved(const char *stage, const char *rule, int32_t id, long long line,
                        const std::string &detail) {
  RecordReadEvent(explainevent_t::READ_REMOVED, stage, rule, id, line, detail);
}

void ExplainNote(const char *stage, const char *rule, int32_t id, long long line,
                 const std::string &detail) {
  RecordReadEvent(explainevent_t::NOTE, stage, rule, id, line, detail);
}

void ExplainLoadLine(const ovlline_t &o, long long line, int why, const loadfilter_t &f,
                     int anchors_touching) {
  const char *rule = "";
  std::string detail;
  switch (why) {
    case LOAD_SHORT_QUERY:
      rule = "short-query";
      detail = ExplainFormat("query length %d < minseqlen %d", o.qlen, f.minseqlen);
      break;
    case LOAD_SHORT_TARGET:
      rule = "short-target";
      detail = ExplainFormat("target length %d < minseqlen %d", o.tlen, f.minseqlen);
      break;
    case LOAD_CONTAINMENT:
      rule = "containment-line";
      detail = ExplainFormat("containment line (type %.*s)", static_cast<int>(o.typelen), o.type);
      break;
    case LOAD_NO_ANCHOR:
      rule = "no-anchor";
      detail = ExplainFormat("%d of the two reads touch an anchor region < spemode %d",
                             anchors_touching, f.spemode);
      break;
    case LOAD_LOW_IDENTITY:
      rule = "low-identity";
      detail = ExplainFormat("identity %s < minpci %s", Number(o.identity).c_str(),
                             Number(f.minpci).c_str());
      break;
    case LOAD_NEGATIVE_WING:
      rule = "negative-wing";
      detail = ExplainFormat("target length %d + target start %d - target end %d = %lld < 0",
                             o.tlen, o.tstart, o.tend, static_cast<long long>(RawWing(o)));
      break;
    case LOAD_SHORT_OVERLAP:
      rule = "short-overlap";
      detail = ExplainFormat("overlap length %lld < minovl %d",
                             static_cast<long long>(OverlapLength(o)), f.minovl);
      break;
    default: {
      // Loaded, and reaching neither end of its query: the query read goes.
      std::string why_text =
          ExplainFormat("line %lld reaches neither end of read %d (query start %d, end %d, length %d)",
                        line, o.qid, o.qstart, o.qend, o.qlen);
      ExplainReadRemoved("LoadOverlaps", "neither-end", o.qid, line, why_text);
      if (o.tid != o.qid && Find(o.tid) != nullptr) {
        explainevent_t e = Event(explainevent_t::SKIPPED_LINE, "LoadOverlaps", "neither-end", o.tid);
        e.query = o.qid;
        e.partner = o.tid;
        e.len = OverlapLength(o);
        e.pci = o.pci;
        e.line = line;
        e.detail = ExplainFormat("counted as unexpected format: it reaches neither end of read %d, "
                                 "which is removed",
                                 o.qid);
        Record(Find(o.tid), std::move(e));
      }
      return;
    }
  }
  for (int32_t who : {o.qid, o.tid}) {
    explainread_t *r = Find(who);
    if (r != nullptr) {
      explainevent_t e = Event(explainevent_t::SKIPPED_LINE, "LoadOverlaps", rule, who);
      e.query = o.qid;
      e.partner = o.tid;
      e.len = OverlapLength(o);
      e.pci = o.pci;
      e.line = line;
      e.detail = detail;
      Record(r, std::move(e));
    }
    if (o.qid == o.tid) break;
  }
}

void ExplainCompactionDrops(const seqovl_t *table, uint32_t max, int selectedOnly) {
  for (uint64_t id = 0; id <= max; id++) {
    const seqovl_t &r = table[id];
    if (r.seqlen == 0 || r.status == -1) continue;
    const int32_t self = static_cast<int32_t>(id);
    const bool self_named = Explained(self);
    for (const UT_array *list : {r.ovl3, r.ovl5}) {
      const ovlwith_t *e = OvlData(list);
      const char end = list == r.ovl3 ? '3' : '5';
      for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
        if (!self_named && !Explained(e[i].id)) continue;
        if (e[i].len <= 0) continue;  // removed by a stage, which said so
        if (table[e[i].id].status == -1) {
          ExplainOverlapRemoved("CompressListOfOverlaps", "partner-removed", self, end, e[i],
                                ExplainFormat("its partner, read %d, is removed", e[i].id));
        } else if (selectedOnly && e[i].flag != 1) {
          ExplainOverlapRemoved("CompressListOfOverlaps", "not-selected", self, end, e[i],
                                ExplainFormat("not selected by the validation (flag %d)", e[i].flag));
        }
      }
    }
  }
}

void ExplainCompactionRemovals(const seqovl_t *table, uint32_t max, int count) {
  // In identifier order, as the compaction visits the reads.
  for (size_t k : g_explain.byid) {
    explainread_t &r = g_explain.reads[k];
    if (r.removed) continue;
    const seqovl_t &s = table[r.id];
    if (s.status != -1) continue;
    const int32_t id = static_cast<int32_t>(r.id);
    if (s.seqlen == 0) {
      ExplainReadRemoved("CompressListOfOverlaps", "never-loaded", id, 0,
                         "no overlap line of it was loaded");
    } else {
      const bool no3 = OvlCount(s.ovl3) == 0, no5 = OvlCount(s.ovl5) == 0;
      ExplainReadRemoved("CompressListOfOverlaps", "end-without-overlaps", id, 0,
                         ExplainFormat("no overlap left at its %s", no3 && no5 ? "3' and 5' ends"
                                                                    : no3     ? "3' end"
                                                                              : "5' end"));
    }
  }
  if (count == 0) ExplainFinish(table, max, nullptr);
}
