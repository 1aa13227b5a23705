// Explanations (--explain ID[,ID...]): a view of the removal record (removals.h) for a
// few named reads. As the run goes, one line per decision that concerns a named read
// (an overlap of it removed, the read itself removed), with the rule and the values
// it compared; after the load, the loading rules that set its lines aside, with
// counts; at the end, its verdict: survived, or the stage in which it left the
// output and the cause, the first rule that made its removal certain.
//
// Every line begins with "Explain: ". An overlap "of" a read is one whose query or
// target is that read: the overlap of A with B is held in A's list and, from the
// other line, in B's list; a removal is reported for each named read it concerns,
// with the list (read and end) that held it.
#ifndef OVSIFT_EXPLAIN_H
#define OVSIFT_EXPLAIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "readtable.h"
#include "removals.h"

// Parses "ID[,ID...]": non-negative decimal integers separated by single commas, no
// blank, no sign, and appends the identifiers not yet in `ids` (their texts to
// `texts`). Returns false on any other text (empty included), leaving both as they
// were. A number too large for a read identifier is kept (saturated at INT64_MAX):
// it names no read of the table.
bool ParseExplainList(const char *text, std::vector<int64_t> *ids, std::vector<std::string> *texts);

// Reads named by text (PAF): "NAME[,NAME...]", each name not yet in `names` appended.
// Empty names (",," or a comma at either end) are passed over.
void ParseExplainNames(const char *text, std::vector<std::string> *names);

// Writes the line of one event of a followed read.
void ExplainEventLine(const removals_t *r, const followed_t &f, const explainevent_t &e);

// After the load: for each followed read, its lines as query, how many were loaded,
// and the loading rules that set the others aside, with counts and settings.
void ExplainLoad(const removals_t *r, const seqovl_t *table);

// At the end of the run (or at the stop where no read survives): the final line of
// every followed read, and a line for each one the FASTA file `fasta` lacks.
void ExplainVerdicts(const removals_t *r, const seqovl_t *table, const char *fasta);

// The verdict of a read as text: "survived" or "removed at STAGE: CAUSE".
std::string VerdictText(const removals_t *r, const seqovl_t *table, uint32_t id);

// The cause of a read's removal as text: its rule, the stage of the rule (unless it is
// `known_stage`), the partner and the values.
std::string CauseText(const removals_t *r, const cause_t &c, const char *known_stage = nullptr);

// printf-style formatting into a string.
std::string ExplainFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
