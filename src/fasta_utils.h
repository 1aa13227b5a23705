// Reading and writing FALCON's "preads4falcon.fasta": reads named by a decimal
// identifier, one header line (">name ...") followed by sequence lines.
//
// Every header makes its own record. Sequence text before the first header, or an
// identifier (header text after '>' up to the first space) longer than 254
// characters, ends the process with status 1 and a message naming the file and line.
#ifndef OVSIFT_FASTA_UTILS_H
#define OVSIFT_FASTA_UTILS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "readnames.h"
#include "readtable.h"

// Loads every record of `path` (plain or compressed) with its sequence; with
// `uppercase`, every sequence byte above 'T' and at most 127 is lowered by 32.
// Writes "%lld sequences in file %s\n" on standard error after counting the headers.
void LoadFastafile(fastaseq_t **records, const char *path, long long *count, int uppercase);

// Writes every record whose sequence is at least `minlen` long as ">name\nsequence\n"
// (a record without sequence counts as empty).
void DumpFastaFile(const fastaseq_t *records, const char *path, long long count, long long minlen);

// What the filter keeps of a read: its identifier and its length, never its text.
struct fastaread_t {
  int32_t id;   // leading decimal number of the name; -1 when the name does not begin with a digit
  int32_t len;  // sequence length; 0 when the record has no sequence
};

// The read identifier of a record's name: its leading decimal number, -1 when the
// name does not begin with a digit. false when that number passes 2147483647.
inline bool ReadIdOfName(const char *name, size_t len, int32_t *id) {
  *id = -1;
  if (len == 0 || static_cast<unsigned>(name[0] - '0') >= 10) return true;
  int64_t v = 0;
  for (size_t i = 0; i < len && static_cast<unsigned>(name[i] - '0') < 10; i++) {
    v = v * 10 + (name[i] - '0');
    if (v > INT32_MAX) return false;
  }
  *id = static_cast<int32_t>(v);
  return true;
}

// What a scan noticed about the names, for the warnings of WarnAboutFastaNames.
struct fastanotes_t {
  long long unnumbered = 0;     // records whose name does not begin with a digit
  std::string first_unnumbered; // the first such name
  long long first_unnumbered_line = 0;
};

// Reads `path` (FASTA, or FASTQ when its first byte is '@': fastq.h) and appends one
// entry per record, in file order. Writes "%lld
// sequences in file %s\n" at the end. A name whose leading number passes
// 2147483647, or a sequence longer than that, ends the process with status 1.
// A regular file read as it is is cut into byte ranges that `threads` threads scan
// side by side; anything else is read in one streaming pass.
// Either way the reads, the notes and every message are the same.
// With `names`, a read's identifier is its name's number in that table instead (the
// name being the header's first word: up to a space or a tab), the name added when
// new, so that reads are numbered in file order and a repeated name keeps its first
// number; the file is then read in one pass in order.
void ScanFastaReads(const char *path, std::vector<fastaread_t> *reads,
                    fastanotes_t *notes = nullptr, int threads = 1, readnames_t *names = nullptr);

// ScanFastaReads with `threads` threads, ranges of `rangebytes` (0: a few per
// thread, at least a megabyte) read in pieces of `chunkbytes`. Returns whether the
// ranges gave the reads (false: the file was read in order).
bool ScanFastaReadsInRanges(const char *path, std::vector<fastaread_t> *reads,
                            fastanotes_t *notes, int threads, uint64_t rangebytes,
                            size_t chunkbytes, readnames_t *names = nullptr);

// Warns, once each, about records whose name is not a read identifier (a FASTA of
// raw reads given by mistake: how many, and the first name) and about an identifier
// that names two records (the first one, in file order).
void WarnAboutFastaNames(const char *path, const std::vector<fastaread_t> &reads,
                         const fastanotes_t &notes);

// Largest identifier among the reads, 0 when there is none.
uint32_t LargestReadId(const std::vector<fastaread_t> &reads);

#endif
