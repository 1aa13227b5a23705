// Explanations (--explain ID[,ID...]): follows a few named reads through the run and
// says, stage by stage, which of their overlaps each stage removed and by which rule,
// with the values the rule compared, and whether and why the read itself was removed.
//
// An overlap "of" a read is one whose query or target is that read: the overlap of A
// with B is held in A's list and, from the other line, in B's list; a removal is
// reported for each named read it concerns, with the list (read and end) it was in.
// Every line printed begins with "Explain: "; the facts are kept as well, per read,
// for the run's report (ExplainedReads).
//
// Without --explain the stages pay one predictable branch: ExplainOn() is false and
// no hook is entered.
#ifndef OVSIFT_EXPLAIN_H
#define OVSIFT_EXPLAIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "ovlfile.h"
#include "readtable.h"

// One fact about a named read.
struct explainevent_t {
  enum kind_t {
    SKIPPED_LINE = 0,  // the load skipped an overlap line of the read
    OVERLAP_REMOVED,   // a stage removed an overlap of the read
    READ_REMOVED,      // a stage removed the read itself
    NOTE,              // a line that could have removed the read and did not
  };
  kind_t kind;
  const char *stage;    // the stage's progress label ("TagRedundantHits", ...)
  const char *rule;     // short rule key ("redundant", "wing", "contained", ...)
  int32_t read;         // the named read
  int32_t query;        // overlap: the read whose list held it (the line's query); -1 none
  int32_t partner;      // overlap: the other read (the line's target); -1 none
  char end;             // '3' or '5': the end list of `query` that held it; 0 none
  int64_t len;          // overlap length on the query
  int32_t pci;          // identity in hundredths of a percent (line: identity x 100)
  long long line;       // line of the overlap file (load, containment); 0 none
  std::string detail;   // the rule with the values it compared, as printed
};

// Everything known about one named read.
struct explainread_t {
  int64_t id;          // as named on the command line (may lie outside the table)
  std::string name;    // the identifier's text as given
  bool intable;        // 0 <= id <= max: the run follows it
  bool infasta;        // the FASTA file holds it
  bool removed;        // the read was removed (status -1)
  int removal;         // index in `events` of the removal, -1 while it survives
  std::vector<explainevent_t> events;  // in the order of the run
};

// Parses "ID[,ID...]": non-negative decimal integers separated by single commas, no
// blank, no sign. Returns false on any other text (empty included). Repeated
// identifiers are kept once, in the order first named. A number too large for a read
// identifier is kept (saturated at INT64_MAX): it names no read of the table. When
// `texts` is given, it receives the text of each kept identifier.
bool ParseExplainList(const char *text, std::vector<int64_t> *ids,
                      std::vector<std::string> *texts = nullptr);

// Checks the --explain value and keeps its identifiers; on a malformed list prints a
// message naming the option and the value and ends the process with status 1.
void ExplainOption(const char *value);

// Starts following the kept identifiers on a table of 0..max; `infasta` marks the
// reads of the FASTA file `fasta`. Without a prior ExplainOption, does nothing.
void ExplainStart(uint32_t max, const std::vector<bool> &infasta, const char *fasta);

// Once, at the end of the run (after the final dump to `output`) or at the stop where
// no read survives (`output` null): the overlaps of named reads that the output lacks
// because the last compaction removed their partner, then the final line of every
// named read (survived, or which stage removed it and why).
void ExplainFinish(const seqovl_t *table, uint32_t max, const char *output);

// The facts gathered so far, for the run's report.
const std::vector<explainread_t> &ExplainedReads();

// Forgets everything (tests).
void ExplainReset();

namespace explain_detail {
extern bool on;
extern std::vector<bool> named;  // per identifier 0..max
}  // namespace explain_detail

inline bool ExplainOn() { return explain_detail::on; }
// Whether `id` is a named read; only meaningful for identifiers 0..max.
inline bool Explained(int32_t id) {
  return explain_detail::on && id >= 0 &&
         static_cast<size_t>(id) < explain_detail::named.size() &&
         explain_detail::named[static_cast<size_t>(id)];
}
// Whether an overlap between `a` and `b` concerns a named read.
inline bool ExplainedPair(int32_t a, int32_t b) { return Explained(a) || Explained(b); }

// ---- Hooks of the stages (call only when ExplainOn()) ----

// The list of `table[self]` that `list` is: '3' or '5'.
char ExplainEnd(const seqovl_t *table, int32_t self, const UT_array *list);

// A stage removed the overlap `o` held in the `end` list of read `self`: recorded and
// printed for `self` and for `o.id` where named. `detail` is the rule with its values.
void ExplainOverlapRemoved(const char *stage, const char *rule, int32_t self, char end,
                           const ovlwith_t &o, const std::string &detail);

// A stage removed the named read `id` (no-op for a read not named).
void ExplainReadRemoved(const char *stage, const char *rule, int32_t id, long long line,
                        const std::string &detail);

// A line that could have removed the named read `id` and did not.
void ExplainNote(const char *stage, const char *rule, int32_t id, long long line,
                 const std::string &detail);

// The load skipped (LoadRejection `why`, see overlap_reader.h), or, with `why` 0,
// loaded a line that reaches neither end of its query, at line `line` of the file.
struct loadfilter_t;
void ExplainLoadLine(const ovlline_t &o, long long line, int why, const loadfilter_t &f,
                     int anchors_touching);

// Compaction, before it compacts: the overlaps of live reads that it is about to drop
// for a removed partner or (selectedOnly) for not being selected, where they concern
// a named read.
void ExplainCompactionDrops(const seqovl_t *table, uint32_t max, int selectedOnly);

// Compaction, after its counting pass: the named reads it removed (absent, or an end
// without overlaps). With `count` 0 (the run stops), the final lines too.
void ExplainCompactionRemovals(const seqovl_t *table, uint32_t max, int count);

// printf-style formatting into a string.
std::string ExplainFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Identity in hundredths as text: 9550 -> "95.50".
std::string ExplainPci(int32_t pci);

#endif
