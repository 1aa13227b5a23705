/*
 * Scans FASTQ text line by line and reduces each record to a length and an identifier, keeping
 * neither bases nor qualities. A three-state loop drives it: a header line appends an entry of
 * length 0, sequence lines grow that last entry, and quality lines are only counted against it.
 * ScanFastqReads opens the stream, hands it to ScanFastqStream and prints the count. Any format
 * fault ends the process through Malformed, so a returned count covers only finished records.
 */
#include "fastq.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "general/linereader.h"
#include "general/streams.h"
#include "general/system.h"

namespace {

const char *const kOp = "LoadFastqfile";
const size_t kMaxName = 254;

[[noreturn]] void Malformed(const char *path, long long lineno, const char *what) {
  fprintf(stderr, "%s/FATAL error: %s, line %lld of file >%s<\n", kOp, what, lineno, path);
  ExitProcess(1);
}

}  // namespace

long long ScanFastqStream(const char *path, FILE *in, std::vector<fastaread_t> *reads,
                          fastanotes_t *notes, readnames_t *names) {
  linereader_t r;
  LineReaderInit(&r, in, kOp, path, 0);
  // Where the reading is: a header is due, sequence lines (until the '+' line), or
  // quality lines (until they hold as many characters as the sequence).
  enum { HEADER, SEQUENCE, QUALITY } state = HEADER;
  long long headers = 0;
  long long header_line = 0;  // line of the current record's header
  int64_t seqlen = 0, quallen = 0;
  char message[400];  // room for a name of 254 characters
  const char *line;
  size_t len;
  while (LineReaderNext(&r, &line, &len) == LINE_OK) {
    switch (state) {
      case HEADER: {
        if (len == 0) break;
        if (line[0] != '@') Malformed(path, r.lineno, "expected a FASTQ header line beginning with '@'");
        // Starts past the '@': for "@r7 x" n stops at 3, so the name is the 2 characters "r7". A
        // bare '@' gives an empty name, which is accepted.
        size_t n = 1;
        while (n < len && line[n] != ' ' && line[n] != '\t') n++;
        // Points into the line and has no terminator at its end, so every use must pass namelen
        // along.
        const char *name = line + 1;
        const size_t namelen = n - 1;
        if (namelen > kMaxName) Malformed(path, r.lineno, "read identifier longer than 254 characters");
        int32_t id;
        if (names != nullptr) {
          id = AddReadName(names, name, namelen);
        } else {
          if (!ReadIdOfName(name, namelen, &id)) {
            snprintf(message, sizeof message, "read identifier %.*s is larger than %" PRId32,
                     static_cast<int>(namelen), name, INT32_MAX);
            Malformed(path, r.lineno, message);
          }
          // The old count is compared, so each such name is counted but only the first is stored.
          if (id < 0 && notes != nullptr && notes->unnumbered++ == 0) {
            notes->first_unnumbered.assign(name, namelen);
            notes->first_unnumbered_line = r.lineno;
          }
        }
        reads->push_back({id, 0});
        headers++;
        header_line = r.lineno;
        seqlen = 0;
        state = SEQUENCE;
        break;
      }
      case SEQUENCE:
        if (len > 0 && line[0] == '+') {
          // An empty sequence has an empty quality: its line, if written, is blank.
          quallen = 0;
          // With no bases, waiting in QUALITY would count the next header as quality and stop on
          // it as too long.
          state = seqlen > 0 ? QUALITY : HEADER;
          break;
        }
        seqlen += static_cast<int64_t>(len);
        // Summed in 64 bits and checked here, before the cast to the 32-bit len.
        if (seqlen > INT32_MAX) {
          snprintf(message, sizeof message, "sequence longer than %" PRId32 " bases", INT32_MAX);
          Malformed(path, r.lineno, message);
        }
        reads->back().len = static_cast<int32_t>(seqlen);
        break;
      case QUALITY:
        quallen += static_cast<int64_t>(len);
        if (quallen > seqlen) {
          snprintf(message, sizeof message,
                   "quality longer than the sequence of %" PRId64 " bases of the record of line %lld",
                   seqlen, header_line);
          Malformed(path, r.lineno, message);
        }
        // For 8 bases, quality lines of 5 and 3 end the record here, while 5 and 4 make 9 and fail
        // above.
        if (quallen == seqlen) state = HEADER;
        break;
    }
  }
  // Input may end only where a header is due; both messages give the line of the unfinished
  // record's header.
  if (state == SEQUENCE) Malformed(path, header_line, "FASTQ record without its '+' line");
  if (state == QUALITY) {
    snprintf(message, sizeof message,
             "quality shorter than the sequence (%" PRId64 " of %" PRId64 " characters)",
             quallen, seqlen);
    Malformed(path, header_line, message);
  }
  LineReaderDone(&r);
  return headers;
}

void ScanFastqReads(const char *path, std::vector<fastaread_t> *reads, fastanotes_t *notes,
                    readnames_t *names) {
  FILE *in = GetStreamIn(path);
  const long long headers = ScanFastqStream(path, in, reads, notes, names);
  CloseStream(path, in);
  fprintf(stderr, "%lld sequences in file %s\n", headers, path);
}
