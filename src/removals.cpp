/*
 * Keeps for each read identifier the stage and the cause of its loss, and turns them into text.
 * RemovalsStart allocates the records, RemovalsStage opens a stage and sets the index that later
 * causes carry, and RemovalsStageEnd scans the table to see which reads still appear in a live
 * overlap and which have lost an end. RemovalsLoadDone settles the reads that loading set aside.
 * Stage marks are stored as index plus one, so that a zeroed record means "not yet". The counts
 * and the table are both made by walking the removed reads at the end.
 */
#include "removals.h"

#include <cstdlib>
#include <cstring>

#include "explain.h"
#include "general/system.h"
#include "general/streams.h"
#include "readranges.h"

namespace {

// Indexed by stage_t, so the order here must follow that enumeration.
const char *const kStageNames[kStageCount] = {
    "loading",     "identity filter", "redundant overlaps", "double-linked overlaps",
    "wing check",  "compaction",      "contained reads",    "reciprocity",
    "validation",
};

// Fills a value slot that a rule does not use; CauseValues skips a slot whose key is null.
const valuekey_t kNo = {nullptr, VAL_NONE};

// The rules, in the order of rule_t.
const ruleinfo_t kRules[kRuleCount] = {
    {"none", STAGE_LOADING, false, false, kNo, kNo, kNo, kNo, nullptr, "no rule"},
    // Loading: lines. As the cause of a read none of whose lines was loaded: the lines
    // it set aside, of the lines that have the read as their query.
    {"short-query", STAGE_LOADING, false, false, kNo, {"lines", VAL_INT}, {"of", VAL_INT},
     {"length", VAL_INT}, "--minseqlen", "the query read is shorter than --minseqlen"},
    {"short-target", STAGE_LOADING, false, false, kNo, {"lines", VAL_INT}, {"of", VAL_INT}, kNo,
     "--minseqlen", "the target read is shorter than --minseqlen"},
    {"containment-line", STAGE_LOADING, false, false, kNo, {"lines", VAL_INT}, {"of", VAL_INT},
     kNo, nullptr, "a containment line (type \"contains\" or \"contained\"), not an overlap"},
    {"outside-anchors", STAGE_LOADING, false, false, kNo, {"lines", VAL_INT}, {"of", VAL_INT},
     kNo, "--spemode", "fewer than --spemode of its two reads touch an anchor region"},
    {"low-identity", STAGE_LOADING, false, false, kNo, {"lines", VAL_INT}, {"of", VAL_INT}, kNo,
     "--minpci", "identity below --minpci"},
    {"target-overhang", STAGE_LOADING, false, false, kNo, {"lines", VAL_INT}, {"of", VAL_INT},
     kNo, nullptr, "the target coordinates run past the target's length"},
    {"short-overlap", STAGE_LOADING, false, false, kNo, {"lines", VAL_INT}, {"of", VAL_INT},
     kNo, "--minovl", "overlap length below --minovl"},
    {"neither-end", STAGE_LOADING, true, false, kNo, {"start", VAL_INT}, {"end", VAL_INT},
     {"length", VAL_INT}, nullptr,
     "a loaded line reaches neither end of its query read, which is removed"},
    // Loading: reads.
    {"no-line", STAGE_LOADING, true, false, kNo, kNo, kNo, kNo, nullptr,
     "no overlap line has the read as its query"},
    {"end-not-loaded", STAGE_LOADING, true, false, kNo, kNo, kNo, kNo, nullptr,
     "no loaded line reaches one of the read's ends"},
    // Identity filter.
    {"below-best-identity", STAGE_IDENTITY, false, true, {"identity", VAL_PCI},
     {"threshold", VAL_PCI}, kNo, kNo, "--deltapci",
     "identity below the best identity of its end less --deltapci, and the partner's record "
     "back fails the same test or is missing"},
    {"back-below-best-identity", STAGE_IDENTITY, false, true, {"identity", VAL_PCI},
     {"threshold", VAL_PCI}, kNo, kNo, "--deltapci",
     "the record back of an overlap below its end's threshold, itself below its own end's "
     "threshold"},
    // Redundant and double-linked overlaps.
    {"redundant", STAGE_REDUNDANT, false, true, {"identity", VAL_PCI}, {"len", VAL_INT},
     {"kept-len", VAL_INT}, kNo, nullptr,
     "another overlap with the same partner at the same end is longer, or as long with a "
     "higher identity, or as good and earlier"},
    {"double-linked", STAGE_DOUBLE_LINKED, false, true, kNo, {"len", VAL_INT},
     {"other-len", VAL_INT}, kNo, nullptr,
     "the same partner overlaps the read's other end with a longer overlap (the 3' one is "
     "kept on a tie)"},
    // Wing check.
    {"short-wing", STAGE_WINGS, true, false, {"pass", VAL_INT}, {"wing3", VAL_INT},
     {"wing5", VAL_INT}, kNo, "--minwing",
     "a read end whose partners reach less than --minwing beyond it (its wing)"},
    // Contained reads.
    {"contained", STAGE_CONTAINED, true, true, kNo, kNo, kNo, kNo, nullptr,
     "a containment line puts the read inside a read that passed the wing check"},
    {"nearly-contained", STAGE_CONTAINED, true, false, kNo, {"outside", VAL_INT},
     {"length", VAL_INT}, kNo, "--minwing",
     "every overlap left leaves less than --minwing of the read outside it"},
    // Reciprocity.
    {"no-reciprocal", STAGE_RECIPROCITY, false, true, kNo, kNo, kNo, kNo, nullptr,
     "the partner lists no overlap with the read at either end"},
    {"partner-removed", STAGE_COMPACTION, false, true, kNo, kNo, kNo, kNo, nullptr,
     "the partner read was removed"},
    // Validation.
    {"inconsistent", STAGE_VALIDATION, false, true, kNo, {"best-partner", VAL_READ}, kNo, kNo,
     nullptr,
     "the partner does not overlap the partner of the longest overlap at the same end"},
    {"best-removed", STAGE_VALIDATION, false, true, kNo, {"best-partner", VAL_READ}, kNo, kNo,
     nullptr, "the partner of the longest overlap at the same end was removed"},
    {"not-selected", STAGE_VALIDATION, false, true, {"flag", VAL_INT}, kNo, kNo, kNo, nullptr,
     "not selected by either of its reads in validation"},
};

// The value of a setting a rule compares with, as the user gave it.
std::string SettingText(const removals_t *r, const char *setting) {
  // The setting is matched with its leading dashes, as the rules hold it. A name without a case
  // here gives an empty text, and SettingWord then leaves the setting out.
  char text[64];
  if (strcmp(setting, "--minseqlen") == 0) snprintf(text, sizeof text, "%d", r->minseqlen);
  else if (strcmp(setting, "--minovl") == 0) snprintf(text, sizeof text, "%d", r->minovl);
  else if (strcmp(setting, "--minwing") == 0) snprintf(text, sizeof text, "%d", r->minwing);
  else if (strcmp(setting, "--spemode") == 0) snprintf(text, sizeof text, "%d", r->spemode);
  else if (strcmp(setting, "--minpci") == 0) snprintf(text, sizeof text, "%g", static_cast<double>(r->minpci));
  else if (strcmp(setting, "--deltapci") == 0) snprintf(text, sizeof text, "%g", static_cast<double>(r->deltapci));
  else return std::string();
  return text;
}

}  // namespace

// An identifier that the name table does not cover, a negative one included, is shown as its
// decimal number, as is every identifier when no names are held.
std::string ReadLabel(const removals_t *r, int64_t id) {
  if (r->names != nullptr && id >= 0 && id < static_cast<int64_t>(ReadNameCount(*r->names))) {
    size_t len;
    const char *name = ReadName(*r->names, static_cast<int32_t>(id), &len);
    return std::string(name, len);
  }
  return std::to_string(id);
}

// LeftAt gives kStageCount for a read that has not left, which comes out here as "output".
const char *StageName(stage_t stage) {
  return stage < kStageCount ? kStageNames[stage] : "output";
}

// A number past the table falls back to the row of RULE_NONE, so that a cause's stored byte can be
// looked up without a check by the caller.
const ruleinfo_t &RuleInfo(rule_t rule) { return kRules[rule < kRuleCount ? rule : RULE_NONE]; }

// Identities are held in hundredths of a percent: 9850 gives "98.50". An end other than 5 reads as
// 3'. Kinds without a case of their own are printed as plain integers; CauseValues turns VAL_READ
// into a label before it gets here.
std::string ValueText(valuekind_t kind, int64_t v) {
  char text[32];
  switch (kind) {
    case VAL_PCI:
      snprintf(text, sizeof text, "%.2f", static_cast<double>(v) / 100.0);
      return text;
    case VAL_END:
      return v == 5 ? "5'" : "3'";
    case VAL_RULE:
      return RuleInfo(static_cast<rule_t>(v)).name;
    default:
      snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
      return text;
  }
}

// Builds "key=value" words in a fixed order: end, x, a, b, the partner slot, then the setting. A
// short-wing cause with x 1, a 12 and b 300 under a --minwing of 50 gives "pass=1 wing3=12
// wing5=300 minwing=50".
std::string CauseValues(const removals_t *r, const cause_t &c) {
  const ruleinfo_t &info = RuleInfo(static_cast<rule_t>(c.rule));
  std::string out;
  auto add = [&](const char *key, const std::string &value) {
    if (!out.empty()) out += ' ';
    out += key;
    out += '=';
    out += value;
  };
  // The end flags share the byte with the stage index and are set by RemovalsStageEnd when a lost
  // end is the cause.
  if (c.seq & kEndCause) add("end", (c.seq & kEnd5) ? "5'" : "3'");
  const std::pair<const valuekey_t *, int64_t> slots[4] = {
      {&info.x, c.x}, {&info.a, c.a}, {&info.b, c.b}, {&info.p, c.partner}};
  for (const auto &s : slots) {
    if (s.first->key == nullptr) continue;
    // When the rule has a partner, the field is a read identifier and is left to the caller, as
    // WriteRemovalTable gives it a column of its own. Otherwise it carries a fourth number, such
    // as the query length of a neither-end cause.
    if (s.first == &info.p && info.has_partner) continue;
    if (s.first == &info.p && s.second < 0) continue;  // a value not known
    add(s.first->key, s.first->kind == VAL_READ ? ReadLabel(r, s.second) : ValueText(s.first->kind, s.second));
  }
  const std::string setting = SettingWord(r, static_cast<rule_t>(c.rule));
  if (!setting.empty()) {
    if (!out.empty()) out += ' ';
    out += setting;
  }
  return out;
}

// The offset of 2 skips the dashes: "--minovl" with a value of 500 gives "minovl=500". The result
// is empty when the rule compares with no setting.
std::string SettingWord(const removals_t *r, rule_t rule) {
  const char *setting = RuleInfo(rule).setting;
  if (setting == nullptr) return std::string();
  const std::string value = SettingText(r, setting);
  return value.empty() ? value : std::string(setting + 2) + "=" + value;
}

void RemovalsStart(removals_t *r, uint32_t max, const std::vector<int64_t> &ids,
                   const std::vector<std::string> &texts, const std::vector<bool> &infasta) {
  r->max = max;
  // Counted in 64 bits, so that the largest 32-bit max does not wrap to 0 records.
  const uint64_t n = static_cast<uint64_t>(max) + 1;
  r->fate = static_cast<fate_t *>(calloc(n, sizeof(fate_t)));
  if (r->fate == nullptr) {
    fprintf(stderr,
            "ovsift/FATAL error: the removal record of %llu read identifiers (%llu bytes) "
            "cannot be had\n",
            static_cast<unsigned long long>(n),
            static_cast<unsigned long long>(n * sizeof(fate_t)));
    ExitProcess(1);
  }
  // With no read to follow, `follow` stays empty, which RemovalsGrow takes as its sign to stop
  // early.
  if (ids.empty()) return;
  r->follow.assign(n, 0);
  for (size_t k = 0; k < ids.size(); k++) {
    followed_t f;
    f.id = ids[k];
    f.name = texts[k];
    // An identifier outside the table is still listed, with intable false, so that RemovalsGrow
    // can find it by name once the table is larger.
    f.intable = f.id >= 0 && f.id <= static_cast<int64_t>(max);
    f.infasta = f.intable && static_cast<size_t>(f.id) < infasta.size() && infasta[static_cast<size_t>(f.id)];
    // The place in `followed` plus one, as 0 stands for a read not followed: the first entry
    // stores 1. When an identifier is given twice, both entries are listed but the later one
    // receives the events.
    if (f.intable) r->follow[static_cast<size_t>(f.id)] = static_cast<uint32_t>(r->followed.size() + 1);
    r->followed.push_back(std::move(f));
  }
}

void RemovalsGrow(removals_t *r, uint32_t newmax, const readnames_t &names) {
  const uint64_t old = static_cast<uint64_t>(r->max) + 1;
  const uint64_t n = static_cast<uint64_t>(newmax) + 1;
  fate_t *fate = static_cast<fate_t *>(realloc(r->fate, n * sizeof(fate_t)));
  if (fate == nullptr) OutOfMemory("the removal record");
  // realloc leaves the added part unset, and a record must start zeroed to count as undecided.
  // `newmax` must not be below the current max, as the difference is unsigned.
  memset(fate + old, 0, (n - old) * sizeof(fate_t));
  r->fate = fate;
  r->max = newmax;
  if (r->follow.empty()) return;
  r->follow.resize(n, 0);
  for (size_t k = 0; k < r->followed.size(); k++) {
    followed_t &f = r->followed[k];
    if (f.intable) continue;
    const int32_t id = FindReadName(names, f.name.data(), f.name.size());
    // Only a name that now resolves to one of the added identifiers is taken up; any other keeps
    // intable false and is tried again at the next growth.
    if (id < 0 || static_cast<uint64_t>(id) < old) continue;
    f.id = id;
    f.intable = true;
    r->follow[static_cast<size_t>(id)] = static_cast<uint32_t>(k + 1);
  }
}

// Must be called before anything of the stage is recorded. A stage that runs twice gets two
// entries and so two indexes, which keeps its passes apart. The index is later combined with the
// end flags in one byte, so it must stay below their bits.
void RemovalsStage(removals_t *r, stage_t stage) {
  r->stages.push_back(stage);
  r->seq = static_cast<uint8_t>(r->stages.size() - 1);
}

// `who` must be a followed read: a `follow` value of 0 has no entry to index, which is why callers
// test Following first. The lock covers both the append and the log line, so that events arriving
// from several threads stand in the same order in both.
void RecordEvent(removals_t *r, int32_t who, const explainevent_t &e) {
  std::lock_guard<std::mutex> lock(r->mu);
  followed_t &f = r->followed[r->follow[static_cast<size_t>(who)] - 1];
  f.events.push_back(e);
  if (r->log != nullptr) ExplainEventLine(r, f, e);
}

void RecordRead(removals_t *r, rule_t rule, int32_t self, int32_t partner, int16_t x, int32_t a,
                int32_t b) {
  const cause_t c = {static_cast<uint8_t>(rule), r->seq, x, partner, a, b};
  fate_t &f = r->fate[self];
  // The first cause stands, and later ones for the same read reach only its event list. Until
  // `certain` is set, end[0] and end[1] belong to the 3' and 5' ends; afterwards end[0] is the
  // cause of the read.
  if (f.certain == 0) {
    f.end[0] = c;
    f.certain = static_cast<uint8_t>(r->seq + 1);
  }
  if (Following(r, self)) RecordEvent(r, self, {r->seq, false, c, -1, 0, 0, 0});
}

void RemovalsLoadDone(removals_t *r, const seqovl_t *table, const std::vector<neitherend_t> &neither,
                      const std::vector<readlength_t> &shortq) {
  // The followed reads keep a copy of their line counts, taken before the pass below clears parts
  // of the records.
  for (followed_t &f : r->followed)
    if (f.intable) memcpy(f.load, r->fate[f.id].load, sizeof f.load);
  const uint8_t now = static_cast<uint8_t>(r->seq + 1);
  ForEachReadRange(r->threads, r->max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      fate_t &f = r->fate[id];
      uint32_t load[kLoadRules];
      // The counts are copied before the causes are cleared, and only the copy is used from here
      // on; keep this order.
      memcpy(load, f.load, sizeof load);
      memset(&f.end, 0, sizeof f.end);
      if (table[id].seqlen != 0) continue;  // loaded: its fate is the stages'
      // None of its lines loaded: the rule that set most of them aside.
      uint32_t total = 0, most = 0;
      int which = -1;
      // The strict comparison gives a tie to the earlier rule: counts of 3, 5 and 5 choose the
      // second, with 5 lines of 13. When all counts are 0, `which` stays -1 and the cause remains
      // RULE_NO_LINE.
      for (int k = 0; k < kLoadRules; k++) {
        total += load[k];
        if (load[k] > most) {
          most = load[k];
          which = k;
        }
      }
      cause_t c = {RULE_NO_LINE, 0, 0, -1, 0, 0};
      if (which >= 0)
        c = {static_cast<uint8_t>(kFirstLoadRule + which), 0, 0, -1, static_cast<int32_t>(most),
             static_cast<int32_t>(total)};
      f.end[0] = c;
      f.certain = now;
    }
    return 0;
  });
  // The query length that the short-query rule compared.
  for (const readlength_t &q : shortq) {
    // A read with a loaded line has no load cause to complete. For the others the length goes into
    // the partner slot, which holds -1 until then, and CauseValues leaves a negative value out.
    if (table[q.id].seqlen != 0) continue;
    cause_t &c = r->fate[q.id].end[0];
    if (c.rule == RULE_SHORT_QUERY) c.partner = q.len;
    if (Following(r, q.id)) r->followed[r->follow[static_cast<size_t>(q.id)] - 1].length = q.len;
  }
  // A read removed for a line that reaches neither end: that line.
  for (const neitherend_t &x : neither) {
    fate_t &f = r->fate[x.qid];
    // A read settled by the pass above keeps its cause, and of several lines for one read the
    // first in `neither` wins. The query length travels in the partner slot, so the cause reads
    // like "start=40 end=900 length=1200".
    if (f.certain != 0) continue;
    f.end[0] = {RULE_NEITHER_END, 0, 0, x.qlen, x.qstart, x.qend};
    f.certain = now;
  }
}

// Works in three passes, each finished before the next begins: clear the marks, mark both reads of
// every live overlap, then judge each read. Judging needs all the marks, since the overlap that
// names a read may be held by a read of another range. The table must not change meanwhile.
void RemovalsStageEnd(removals_t *r, const seqovl_t *table) {
  fate_t *fate = r->fate;
  const uint8_t now = static_cast<uint8_t>(r->seq + 1);
  // The reads a dump written now would name: both reads of a line in play, and the
  // overlap held by the query.
  ForEachReadRange(r->threads, r->max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) __atomic_store_n(&fate[id].appears, 0, __ATOMIC_RELAXED);
    return 0;
  });
  ForEachReadRange(r->threads, r->max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      const seqovl_t &s = table[id];
      if (s.seqlen == 0 || s.status == kRemoved) continue;
      for (const ovllist_t *list : {s.ovl3, s.ovl5}) {
        const ovlwith_t *e = OvlData(list);
        for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
          if (e[i].len <= 0 || table[e[i].id].status == kRemoved) continue;
          // A partner may lie in a range that another thread works on, so these stores are atomic.
          // Every writer stores 1, so their order does not matter.
          __atomic_store_n(&fate[id].appears, 1, __ATOMIC_RELAXED);
          __atomic_store_n(&fate[e[i].id].appears, 1, __ATOMIC_RELAXED);
        }
      }
    }
    return 0;
  });
  ForEachReadRange(r->threads, r->max, [&](uint64_t first, uint64_t last) -> int64_t {
    for (uint64_t id = first; id <= last; id++) {
      fate_t &f = fate[id];
      const seqovl_t &s = table[id];
      // Set once, at the first stage end where no live overlap names the read. It can come later
      // than `certain`: a read with one dead end is already lost, yet still appears through its
      // other end until it is marked removed.
      if (f.left == 0 && __atomic_load_n(&f.appears, __ATOMIC_RELAXED) == 0) f.left = now;
      if (f.certain != 0) continue;
      // An end without a live overlap makes the removal certain; so does a removal
      // (status -1) that no read rule recorded (a compaction's, for an empty end).
      int deadend = 0;
      // The 3' end is tried first, so a read with both ends dead gets its cause from the 3' one. A
      // read without loaded lines is not searched.
      for (int k = 0; k < 2 && deadend == 0 && s.seqlen != 0; k++) {
        const ovllist_t *list = k == 0 ? s.ovl3 : s.ovl5;
        const ovlwith_t *e = OvlData(list);
        bool live = false;
        for (unsigned i = 0, n = OvlCount(list); i < n && !live; i++)
          live = e[i].len > 0 && table[e[i].id].status != kRemoved;
        if (!live) deadend = k == 0 ? 3 : 5;
      }
      // Both ends are alive and the read is in play, so nothing is settled and a later stage end
      // looks again.
      if (deadend == 0 && s.status != kRemoved && s.seqlen != 0) continue;
      // A read that no loaded line has as its query has its cause from the load;
      // a removal that no rule recorded has none.
      cause_t c = {static_cast<uint8_t>(s.seqlen == 0 ? RULE_NO_LINE : RULE_NONE), 0, 0, -1, 0, 0};
      if (deadend != 0) {
        const uint8_t flags = static_cast<uint8_t>(kEndCause | (deadend == 5 ? kEnd5 : 0));
        const ovllist_t *list = deadend == 3 ? s.ovl3 : s.ovl5;
        const ovlwith_t *e = OvlData(list);
        // Looks for an entry that still has its length but whose partner is removed. Such an entry
        // shows that the end died through its partners and not through a rule on the overlap
        // itself.
        unsigned i = 0;
        const unsigned n = OvlCount(list);
        while (i < n && !(e[i].len > 0 && table[e[i].id].status == kRemoved)) i++;
        if (i < n) {
          // Its last overlaps went with their partners, removed in this stage.
          c = {RULE_PARTNER_REMOVED, static_cast<uint8_t>(r->seq | flags), 0, e[i].id, 0, 0};
        } else {
          // No such entry is left, so the cause is the one recorded for this end. If none was
          // recorded, the end is reported as never loaded.
          const cause_t &last = f.end[deadend == 3 ? 0 : 1];
          if (last.rule != RULE_NONE) {
            c = last;
            // The recorded stage index is kept and only the end flags are added, so the cause
            // still points to the stage that took the overlap, which may be earlier than this one.
            c.seq = static_cast<uint8_t>(c.seq | flags);
          } else {
            c = {RULE_END_NOT_LOADED, flags, 0, -1, 0, 0};
          }
        }
      }
      // Overwrites the 3' end's own cause, which is no longer needed: with `certain` set, later
      // stage ends skip the read before they come to its ends.
      f.end[0] = c;
      f.certain = now;
    }
    return 0;
  });
}

// Takes off the one that was added when the mark was stored: a `left` of 3 gives stages[2], while
// 0 means that the read has not left.
stage_t LeftAt(const removals_t *r, uint32_t id) {
  const fate_t &f = r->fate[id];
  return f.left == 0 ? kStageCount : r->stages[static_cast<size_t>(f.left - 1)];
}

void CountRemovals(const removals_t *r, const std::vector<bool> &named, removalcounts_t *counts) {
  *counts = removalcounts_t();
  ForEachRemovedRead(r, named, [&](uint32_t, stage_t stage, const cause_t &c) {
    // A rule number past the table is counted under 0, so that it cannot index outside the row.
    counts->n[stage][c.rule < kRuleCount ? c.rule : 0]++;
    counts->total++;
  });
}

// Gathers the rows in memory and writes them out whenever 1 MiB (1 << 20 bytes) is reached, so
// that the buffer stays small for any number of reads. The last write takes the rest, and the
// heading goes out even when there are no rows. The heading is not in the returned count.
long long WriteRemovalTable(const removals_t *r, const std::vector<bool> &named, FILE *out,
                            const char *path) {
  std::string text = "read\tstage\trule\tvalues\tpartner\n";
  long long rows = 0;
  ForEachRemovedRead(r, named, [&](uint32_t id, stage_t stage, const cause_t &c) {
    const ruleinfo_t &info = RuleInfo(static_cast<rule_t>(c.rule));
    text += ReadLabel(r, id);
    text += '\t';
    text += StageName(stage);
    text += '\t';
    text += info.name;
    text += '\t';
    const std::string values = CauseValues(r, c);
    // A dash stands for an empty field, so that every row keeps its five columns.
    text += values.empty() ? "-" : values;
    text += '\t';
    // Both tests are needed: without a partner rule the slot may hold a length, which would be
    // printed as a read, and a partner rule may still carry -1 for a partner not known.
    if (info.has_partner && c.partner >= 0) {
      text += ReadLabel(r, c.partner);
    } else {
      text += '-';
    }
    text += '\n';
    rows++;
    if (text.size() >= (1 << 20)) {
      StreamWrite(out, path, text.data(), text.size());
      text.clear();
    }
  });
  StreamWrite(out, path, text.data(), text.size());
  return rows;
}
