// The removal record: why each read and overlap left the run.
//
// Every rule that removes an overlap or a read records it where it decides, with the
// values it compared (RecordOverlap, RecordRead); the load records, per query read,
// which of its lines each loading rule set aside (CountLoadRule). At the end of each
// stage the driver closes the stage (RemovalsStageEnd), which finds:
//   - the reads whose removal became certain: removed outright by a read rule, or
//     left with an end that holds no live overlap (lists never gain overlaps, so
//     such a read goes at the next compaction). The cause is the read rule, or the
//     last removal at that end: the rule that removed its last overlap, or the
//     removal of the partner of its last overlap;
//   - the reads that left the output: those that a dump written now would not name
//     in any line (a line is written when both its reads are in play and the query's
//     list holds its overlap). The stage in which a read leaves is its stage in the
//     removal table.
// The record costs nothing when no option asks for it (a null record is never
// touched); with it, 36 bytes per read identifier.
//
// The same names serve the summary, --explain, the report, the removal table and the
// manual page: the stage names and rule names below.
#ifndef OVSIFT_REMOVALS_H
#define OVSIFT_REMOVALS_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "readnames.h"
#include "readtable.h"

// The stages of a run, as a user reads them.
enum stage_t : uint8_t {
  STAGE_LOADING = 0,
  STAGE_IDENTITY,       // identity filter
  STAGE_REDUNDANT,      // redundant overlaps
  STAGE_DOUBLE_LINKED,  // double-linked overlaps
  STAGE_WINGS,          // wing check
  STAGE_COMPACTION,     // a compaction of its own (the driver's)
  STAGE_CONTAINED,      // contained and nearly contained reads
  STAGE_RECIPROCITY,
  STAGE_VALIDATION,
  kStageCount
};

// "loading", "identity filter", "redundant overlaps", ...
const char *StageName(stage_t stage);

// The rules. Loading rules first, in the order the load tries them (a line is set
// aside by the first one it fails); then the rules of the stages.
enum rule_t : uint8_t {
  RULE_NONE = 0,
  // Loading: overlap lines set aside.
  RULE_SHORT_QUERY,     // query length below --minseqlen
  RULE_SHORT_TARGET,    // target length below --minseqlen
  RULE_CONTAINMENT,     // containment line
  RULE_NO_ANCHOR,       // fewer than --spemode of its reads touch an anchor region
  RULE_LOW_IDENTITY,    // identity below --minpci
  RULE_TARGET_OVERHANG, // target coordinates beyond the target
  RULE_SHORT_OVERLAP,   // overlap length below --minovl
  RULE_NEITHER_END,     // loaded, but reaches neither end of its query: the query goes
  // Loading: reads. (A read none of whose lines was loaded has as its cause the
  // loading rule that set most of them aside.)
  RULE_NO_LINE,         // no overlap line has it as its query
  RULE_END_NOT_LOADED,  // no line loaded reaches one of its ends
  // Identity filter.
  RULE_BELOW_BEST,      // identity below the end's best - --deltapci, and so is the record back
  RULE_BACK_BELOW_BEST, // a record back found below its own end's threshold
  // Redundant and double-linked overlaps.
  RULE_REDUNDANT,       // a longer (or better) overlap with the same partner at this end
  RULE_DOUBLE_LINKED,   // the same partner at the other end, with a longer overlap
  // Wing check.
  RULE_SHORT_WING,      // a wing below --minwing
  // Contained reads.
  RULE_CONTAINED,       // a containment line puts it inside a read that passed the wing check
  RULE_NEARLY_CONTAINED,// every overlap leaves less than --minwing of it outside
  // Reciprocity.
  RULE_NO_RECIPROCAL,   // the partner lists no overlap with it
  // Any compaction, reciprocity and the dumps.
  RULE_PARTNER_REMOVED, // its partner read is removed
  // Validation.
  RULE_INCONSISTENT,    // its partner does not overlap the partner of the end's best overlap
  RULE_BEST_REMOVED,    // the partner of the end's best overlap is removed
  RULE_NOT_SELECTED,    // not selected in validation
  kRuleCount
};

const rule_t kFirstLoadRule = RULE_SHORT_QUERY;
const rule_t kLastLoadRule = RULE_NEITHER_END;  // the lines counted per query read
const int kLoadRules = kLastLoadRule - kFirstLoadRule + 1;

// How a value of a rule is written.
enum valuekind_t : uint8_t {
  VAL_NONE = 0,
  VAL_INT,     // decimal
  VAL_PCI,     // identity in hundredths of a percent, written "97.50"
  VAL_END,     // 3 or 5, written "3'" or "5'"
  VAL_RULE,    // a rule, written by name
  VAL_READ,    // a read, written as the input names it (ReadLabel)
};

// One value slot of a rule: its key in "key=value" words, and its kind.
struct valuekey_t {
  const char *key;
  valuekind_t kind;
};

struct ruleinfo_t {
  const char *name;      // "short-query", "below-best-identity", ...
  stage_t stage;         // where it is decided
  bool read_rule;        // removes a read (else an overlap, or a line at loading)
  bool has_partner;      // the partner column names a read (else `p` is a value)
  valuekey_t x, a, b, p; // the value slots (see cause_t)
  const char *setting;   // the option whose value the rule compares with, or null
  const char *meaning;   // one line, for the manual
};

const ruleinfo_t &RuleInfo(rule_t rule);

// One decision as recorded: the rule, the run's stage number when it was made, and
// up to three values (their keys and kinds in RuleInfo) besides the partner, which
// holds a fourth value for rules without one.
struct cause_t {
  uint8_t rule;     // rule_t; RULE_NONE: nothing recorded
  uint8_t seq;      // the run's stage number; kEndCause and kEnd5 mark a read's cause
                    // that is the last removal at one of its ends (the 5' end with kEnd5)
  int16_t x;
  int32_t partner;  // the other read; -1 none
  int32_t a, b;
};
const uint8_t kEndCause = 0x80;
const uint8_t kEnd5 = 0x40;
const uint8_t kSeqMask = 0x3f;  // a run has fewer than 64 stages

// What the record keeps of one read.
struct fate_t {
  // While loading: lines of which the read is the query, set aside by each loading
  // rule (RULE_NEITHER_END: loaded lines that reach neither end). After it: the last
  // removal at the 3' end (end[0]) and at the 5' end (end[1]); once the read's
  // removal is certain, its cause is in end[0].
  union {
    uint32_t load[kLoadRules];
    cause_t end[2];
  };
  uint8_t certain;  // 0 not yet; else the run's stage number + 1 when it became certain
  uint8_t left;     // 0 still in the output; else the run's stage number + 1 when it left
  uint8_t appears;  // scratch of the stage end: named by a line a dump would write
  uint8_t pad;
};

// One event of a followed read (--explain): a decision that concerns it.
struct explainevent_t {
  uint8_t seq;       // the run's stage number
  bool overlap;      // an overlap removed (else the read itself)
  cause_t cause;
  int32_t query;     // overlap: the read whose list held it; -1 none
  char end;          // overlap: '3' or '5' of `query`
  int32_t len;       // overlap: its length on the query
  int16_t pci;       // overlap: its identity
};

// A followed read.
struct followed_t {
  int64_t id;                    // as named (may lie outside the table)
  std::string name;              // as given on the command line
  bool intable = false;          // 0 <= id <= max
  bool infasta = false;
  // Lines of which it is the query set aside by each loading rule.
  uint32_t load[kLoadRules] = {};
  int32_t length = -1;           // its length as its lines set aside as short queries give it, -1 none
  std::vector<explainevent_t> events;  // in the order of the run
};

struct removals_t {
  uint32_t max = 0;
  const readnames_t *names = nullptr;  // reads named by text (PAF); null: by identifier
  fate_t *fate = nullptr;        // max + 1 entries
  int threads = 1;               // for the sweeps of a stage end
  std::vector<stage_t> stages;   // the stage of each of the run's stage numbers
  uint8_t seq = 0;               // the running stage's number
  // The settings the rules compare with, for the values of the table.
  int minseqlen = 0, minovl = 0, minwing = 0, spemode = 0;
  float minpci = 0, deltapci = 0;
  // Followed reads (--explain): per identifier, the index in `followed` + 1, or 0.
  std::vector<uint32_t> follow;
  std::vector<followed_t> followed;
  std::mutex mu;                 // events of followed reads recorded from threads
  FILE *log = nullptr;           // where followed reads' events are written as they come
};

// A read as the input names it: its name (PAF) or its decimal identifier.
std::string ReadLabel(const removals_t *r, int64_t id);

// Starts the record of a run of identifiers 0..max, following the reads `ids` (as
// given: `texts`); `infasta` marks the reads of the FASTA file. Ends the process with
// status 1 when the memory cannot be had.
void RemovalsStart(removals_t *r, uint32_t max, const std::vector<int64_t> &ids,
                   const std::vector<std::string> &texts, const std::vector<bool> &infasta);

// Starts the stage `stage`: its run number becomes the record's `seq`.
// Makes room for identifiers up to `newmax` > r->max (reads that only PAF records
// name, numbered after the reads): their fates start empty, and followed reads whose
// name was not among the reads are found among `names` now.
void RemovalsGrow(removals_t *r, uint32_t newmax, const readnames_t &names);

void RemovalsStage(removals_t *r, stage_t stage);

inline bool Following(const removals_t *r, int32_t id) {
  return !r->follow.empty() && id >= 0 && static_cast<size_t>(id) < r->follow.size() &&
         r->follow[static_cast<size_t>(id)] != 0;
}

// Records an event of the followed read `who` and writes its line.
void RecordEvent(removals_t *r, int32_t who, const explainevent_t &e);

// A rule removed the overlap `o` held in the `end` (3 or 5) list of read `self`, with
// the values it compared. Only the thread that works on `self`'s lists calls it.
inline void RecordOverlap(removals_t *r, rule_t rule, int32_t self, int end, const ovlwith_t &o,
                          int16_t x = 0, int32_t a = 0, int32_t b = 0) {
  const cause_t c = {static_cast<uint8_t>(rule), r->seq, x, o.id, a, b};
  fate_t &f = r->fate[self];
  if (f.certain == 0) f.end[end == 3 ? 0 : 1] = c;
  if (!r->follow.empty() && (Following(r, self) || Following(r, o.id))) {
    const explainevent_t e = {r->seq, true, c, self, static_cast<char>('0' + end), o.len, o.pci};
    if (Following(r, self)) RecordEvent(r, self, e);
    if (o.id != self && Following(r, o.id)) RecordEvent(r, o.id, e);
  }
}

// A rule removed the read `self` (its status becomes -1 now): the cause of its
// removal, unless an earlier one made it certain.
void RecordRead(removals_t *r, rule_t rule, int32_t self, int32_t partner = -1, int16_t x = 0,
                int32_t a = 0, int32_t b = 0);

// The load set aside a line of which `qid` is the query, by `rule` (a loading rule;
// RULE_NEITHER_END for a loaded line that reaches neither end). Safe from threads.
inline void CountLoadRule(removals_t *r, int32_t qid, rule_t rule) {
  __atomic_fetch_add(&r->fate[qid].load[rule - kFirstLoadRule], 1u, __ATOMIC_RELAXED);
}

// The load is done. A read that no loaded line has as its query gets as its cause
// the loading rule that set aside most of its lines (the first in rule order on a
// tie), or RULE_NO_LINE; a read removed for a line that reaches neither end gets
// that line (`neither`: the first such line of each read). The counts of the
// followed reads are kept for their explanation.
// `shortq`: the query length of reads whose lines were set aside as short queries (the
// last one given for a read counts).
struct neitherend_t {
  int32_t qid, qstart, qend, qlen;
};
struct readlength_t {
  int32_t id, len;
};
void RemovalsLoadDone(removals_t *r, const seqovl_t *table, const std::vector<neitherend_t> &neither,
                      const std::vector<readlength_t> &shortq);

// Closes the running stage: finds the reads whose removal became certain and those
// that left the output (see above).
void RemovalsStageEnd(removals_t *r, const seqovl_t *table);

// The stage in which read `id` left the output, or kStageCount while it is in.
stage_t LeftAt(const removals_t *r, uint32_t id);

// The values of a cause as "key=value" words, blank-separated.
std::string CauseValues(const removals_t *r, const cause_t &c);

// The setting a rule compares with as a "key=value" word ("minseqlen=3000"), or "".
std::string SettingWord(const removals_t *r, rule_t rule);

// The rule of a read's cause: for a cause that is the last removal at an end, that
// removal's rule.
inline rule_t CauseRule(const cause_t &c) { return static_cast<rule_t>(c.rule); }

// Counts of the removal table, per stage and rule.
struct removalcounts_t {
  long long n[kStageCount][kRuleCount] = {};
  long long total = 0;
};

// The rows of the removal table: every read that `named` marks (the FASTA holds it,
// or an overlap line names it) and that the final output does not name, in
// identifier order; fn(id, stage, cause).
template <class Fn>
void ForEachRemovedRead(const removals_t *r, const std::vector<bool> &named, Fn fn) {
  for (uint32_t id = 0; id <= r->max && id < named.size(); id++) {
    if (!named[id]) continue;
    const fate_t &f = r->fate[id];
    if (f.left == 0) continue;
    fn(id, r->stages[static_cast<size_t>(f.left - 1)], f.end[0]);
  }
}

void CountRemovals(const removals_t *r, const std::vector<bool> &named, removalcounts_t *counts);

// Writes the removal table (tab-separated, a header line, then one row per removed
// read: read, stage, rule, values, partner) to `out`, named `path` in messages.
// Returns the rows written.
long long WriteRemovalTable(const removals_t *r, const std::vector<bool> &named, FILE *out,
                            const char *path);

// Formats a value of the given kind.
std::string ValueText(valuekind_t kind, int64_t v);

#endif
