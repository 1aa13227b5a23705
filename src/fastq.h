// Reading reads from FASTQ: a record is a header line ("@name ..."), sequence
// line(s), a separator line beginning with '+', and quality line(s) holding as many
// characters as the sequence. The quality is read by its length (a quality line may
// begin with '@' or '+'); blank lines are allowed between records (so the empty
// quality line of an empty sequence may be left out). The name is the
// header's first word (the text after '@' up to the first blank or tab), at most
// 254 characters.
#ifndef OVSIFT_FASTQ_H
#define OVSIFT_FASTQ_H

#include <cstdio>
#include <vector>

#include "fasta_utils.h"
#include "readnames.h"

// Reads `path` (plain or compressed) in one streaming pass and appends one entry
// per record, in file order: its length and its identifier. Without `names`, the
// identifier is the name's leading decimal number as for FASTA (ReadIdOfName; -1
// and a note in `notes` when the name does not begin with a digit); with `names`,
// it is the name's number in that table, the name added when new (so that reads
// are numbered in the order of the file, a repeated name keeping its first number).
// Writes "%lld sequences in file %s\n" at the end. A malformed record ends the
// process with status 1 and a message naming the fault, the line and the file: a
// line where a header belongs that does not begin with '@', a name too long, an
// identifier above 2147483647, a sequence longer than that, a quality longer or
// shorter than its sequence, a record without its '+' line.
void ScanFastqReads(const char *path, std::vector<fastaread_t> *reads,
                    fastanotes_t *notes = nullptr, readnames_t *names = nullptr);

// The same on an input already open (named `path` in messages), left open; returns
// the records read and writes no count line.
long long ScanFastqStream(const char *path, FILE *in, std::vector<fastaread_t> *reads,
                          fastanotes_t *notes = nullptr, readnames_t *names = nullptr);

#endif
