#include "fasta_utils.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "general/linereader.h"
#include "general/progressline.h"
#include "fastq.h"
#include "general/streams.h"
#include "general/system.h"
#include "ovlpass.h"
#include "workerpool.h"

namespace {

const size_t kMaxName = 254;

[[noreturn]] void NameTooLong(const char *op, const char *path, long long lineno) {
  fprintf(stderr,
          "%s/FATAL error: read identifier longer than %zu characters, line %lld of file >%s<\n",
          op, kMaxName, lineno, path);
  ExitProcess(1);
}

// Identifier of a header line (the text after '>' up to the first space). Ends the
// process when it is too long.
void HeaderName(const linereader_t &r, const char *line, size_t len, const char **name,
                size_t *namelen) {
  const char *start = line + 1;
  const char *space = static_cast<const char *>(memchr(start, ' ', len - 1));
  size_t n = space != nullptr ? static_cast<size_t>(space - start) : len - 1;
  if (n > kMaxName) NameTooLong(r.op, r.path, r.lineno);
  *name = start;
  *namelen = n;
}

[[noreturn]] void TextBeforeHeader(const char *op, const char *path, long long lineno) {
  fprintf(stderr, "%s/FATAL error: sequence text before the first header, line %lld of file >%s<\n",
          op, lineno, path);
  ExitProcess(1);
}

}  // namespace

void LoadFastafile(fastaseq_t **records, const char *path, long long *count, int uppercase) {
  const char *op = "LoadFastafile";
  // First pass: count and check the headers, so that the array is allocated once.
  long long headers = 0;
  {
    FILE *in = GetStreamIn(path);
    linereader_t r;
    LineReaderInit(&r, in, op, path, 0);
    const char *line;
    size_t len;
    while (LineReaderNext(&r, &line, &len) == LINE_OK) {
      if (len > 0 && line[0] == '>') {
        const char *name;
        size_t n;
        HeaderName(r, line, len, &name, &n);
        headers++;
      } else if (len > 0 && headers == 0) {
        TextBeforeHeader(r.op, r.path, r.lineno);
      }
    }
    LineReaderDone(&r);
    CloseStream(path, in);
  }
  fprintf(stderr, "%lld sequences in file %s\n", headers, path);

  fastaseq_t *recs = static_cast<fastaseq_t *>(calloc(headers > 0 ? headers : 1, sizeof(fastaseq_t)));
  if (recs == nullptr) OutOfMemory("the FASTA records");
  FILE *in = GetStreamIn(path);
  linereader_t r;
  LineReaderInit(&r, in, op, path, 0);
  std::string seq;
  long long cur = -1;
  auto store = [&]() {
    if (cur < 0 || cur >= headers || seq.empty()) return;
    char *s = static_cast<char *>(malloc(seq.size() + 1));
    if (s == nullptr) OutOfMemory("a read sequence");
    memcpy(s, seq.data(), seq.size() + 1);
    recs[cur].seq = s;
    seq.clear();
  };
  const char *line;
  size_t len;
  while (LineReaderNext(&r, &line, &len) == LINE_OK) {
    if (len > 0 && line[0] == '>') {
      store();
      if (++cur >= headers) break;  // the file changed between the passes
      const char *name;
      size_t n;
      HeaderName(r, line, len, &name, &n);
      memcpy(recs[cur].name, name, n);
      recs[cur].name[n] = '\0';
    } else if (len > 0) {
      size_t at = seq.size();
      seq.append(line, len);
      if (uppercase) {
        for (size_t i = at; i < seq.size(); i++) {
          unsigned char c = static_cast<unsigned char>(seq[i]);
          if (c > 'T' && c <= 127) seq[i] = static_cast<char>(c - 32);
        }
      }
    }
  }
  store();
  LineReaderDone(&r);
  CloseStream(path, in);
  *records = recs;
  *count = headers;
}

void DumpFastaFile(const fastaseq_t *records, const char *path, long long count, long long minlen) {
  FILE *out = GetStreamOut(path);
  for (long long i = 0; i < count; i++) {
    const char *seq = records[i].seq != nullptr ? records[i].seq : "";
    size_t n = strlen(seq);
    if (static_cast<long long>(n) < minlen) continue;
    StreamWrite(out, path, ">", 1);
    StreamWrite(out, path, records[i].name, strlen(records[i].name));
    StreamWrite(out, path, "\n", 1);
    StreamWrite(out, path, seq, n);
    StreamWrite(out, path, "\n", 1);
  }
  CloseStream(path, out);
}

namespace {

enum { SCAN_OK = 0, SCAN_TEXT_BEFORE_HEADER, SCAN_NAME_TOO_LONG, SCAN_ID_TOO_LARGE,
       SCAN_SEQUENCE_TOO_LONG };

// The byte-wise reading of FASTA text: sequence lines are measured, never held, so
// that a read of any length costs no memory. Fed pieces of text in order; stops at
// the first fault, with `lineno` at its line. Scanning a byte range of a file
// (`continues`), sequence lines before the range's first header belong to a record
// of an earlier range: their bytes are counted in `lead`.
struct fastascanner_t {
  std::vector<fastaread_t> *reads;
  fastanotes_t *notes;
  readnames_t *names = nullptr;  // identifiers from this table of names
  bool continues = false;
  enum { LINE_START, NAME, HEADER_REST, SEQUENCE } state = LINE_START;
  char name[kMaxName + 1];
  size_t namelen = 0;
  long long lineno = 1;  // line of the next byte
  long long headers = 0;
  int64_t len = 0;       // sequence bytes of the current record
  int64_t lead = 0;
  int fault = SCAN_OK;
  // With names: the names met, numbered in batches (in file order), so that their
  // slots in the name table, anywhere in its memory, are asked for ahead.
  struct pendingname_t {
    size_t read;  // the record's place in reads
    uint32_t hash;
    size_t len;
    char text[kMaxName];
  };
  static constexpr int kNameBatch = 16;
  pendingname_t pending[kNameBatch];
  int npending = 0;

  void NumberNames() {
    for (int i = 0; i < npending; i++) {
      const pendingname_t &q = pending[i];
      (*reads)[q.read].id = AddReadNameHashed(names, q.hash, q.text, q.len);
    }
    npending = 0;
  }

  bool Fault(int kind) {
    fault = kind;
    return false;
  }

  bool FinishName() {
    int32_t id = 0;  // with names: numbered with its batch
    if (names != nullptr) {
      pendingname_t &q = pending[npending++];
      q.read = reads->size();
      q.len = namelen;
      memcpy(q.text, name, namelen);
      q.hash = ReadNameHash(name, namelen);
      ReadNamePrefetch(*names, q.hash);
    } else if (!ReadIdOfName(name, namelen, &id)) {
      return Fault(SCAN_ID_TOO_LARGE);
    }
    if (headers == 0) lead = len;
    reads->push_back({id, 0});
    if (npending == kNameBatch) NumberNames();
    if (id < 0 && notes != nullptr && notes->unnumbered++ == 0) {
      notes->first_unnumbered.assign(name, namelen);
      notes->first_unnumbered_line = lineno;
    }
    headers++;
    len = 0;
    return true;
  }

  // Scans [p, end); false at a fault.
  bool Feed(const char *p, const char *end) {
    while (p < end) {
      switch (state) {
        case LINE_START:
          if (*p == '\n') {
            lineno++;
            p++;
          } else if (*p == '>') {
            state = NAME;
            namelen = 0;
            p++;
          } else {
            if (headers == 0 && !continues) return Fault(SCAN_TEXT_BEFORE_HEADER);
            state = SEQUENCE;
          }
          break;
        case NAME:
          // A read identifier ends at a space; a name (the header's first word, as
          // minimap2 names reads in PAF) at a tab as well.
          if (*p == ' ' || *p == '\n' || (*p == '\t' && names != nullptr)) {
            if (!FinishName()) return false;
            state = *p != '\n' ? HEADER_REST : LINE_START;
            if (*p == '\n') lineno++;
          } else {
            if (namelen == kMaxName) return Fault(SCAN_NAME_TOO_LONG);
            name[namelen++] = *p;
          }
          p++;
          break;
        case HEADER_REST:
        case SEQUENCE: {
          const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
          const char *stop = nl != nullptr ? nl : end;
          if (state == SEQUENCE) {
            len += stop - p;
            if (len > INT32_MAX) return Fault(SCAN_SEQUENCE_TOO_LONG);
            if (headers > 0) reads->back().len = static_cast<int32_t>(len);
          }
          p = stop;
          if (nl != nullptr) {
            lineno++;
            p++;
            state = LINE_START;
          }
          break;
        }
      }
    }
    return true;
  }

  // At the end of the text: a last header without line feed.
  bool Finish() {
    if (state == NAME && !FinishName()) return false;
    NumberNames();
    if (headers == 0) lead = len;
    return true;
  }
};

[[noreturn]] void ReportScanFault(const char *op, const char *path, const fastascanner_t &s) {
  switch (s.fault) {
    case SCAN_TEXT_BEFORE_HEADER:
      TextBeforeHeader(op, path, s.lineno);
    case SCAN_NAME_TOO_LONG:
      NameTooLong(op, path, s.lineno);
    case SCAN_ID_TOO_LARGE:
      fprintf(stderr,
              "%s/FATAL error: read identifier %.*s is larger than %" PRId32
              ", line %lld of file >%s<\n",
              op, static_cast<int>(s.namelen), s.name, INT32_MAX, s.lineno, path);
      break;
    default:
      fprintf(stderr,
              "%s/FATAL error: sequence longer than %" PRId32 " bases, line %lld of file >%s<\n",
              op, INT32_MAX, s.lineno, path);
      break;
  }
  ExitProcess(1);
}

const size_t kScanChunk = 1 << 20;

// One pass over the stream in order.
void ScanInOrder(const char *op, const char *path, FILE *in, std::vector<fastaread_t> *reads,
                 fastanotes_t *notes, readnames_t *names, long long *headers) {
  char *buf = static_cast<char *>(malloc(kScanChunk));
  if (buf == nullptr) OutOfMemory("the FASTA read buffer");
  fastascanner_t s;
  s.reads = reads;
  s.notes = notes;
  // The status line: the percent of the file as stored (compressed bytes for a
  // compressed file); lines and their rate only, for a pipe.
  uint64_t bytes = 0, total = 0;
  if (g_progress_on) StreamRawProgress(in, &bytes, &total);
  ProgressStart(op, total);
  s.names = names;
  for (;;) {
    size_t got = fread(buf, 1, kScanChunk, in);
    if (got == 0) {
      if (ferror(in)) {
        fprintf(stderr, "%s/FATAL error: unable to read file >%s< (%s)\n", op, path,
                strerror(errno != 0 ? errno : EIO));
        ExitProcess(1);
      }
      break;
    }
    if (!s.Feed(buf, buf + got)) ReportScanFault(op, path, s);
    if (g_progress_on) {
      StreamRawProgress(in, &bytes, &total);
      ProgressUpdate(bytes, static_cast<uint64_t>(s.lineno - 1));
    }
  }
  ProgressStop();
  if (!s.Finish()) ReportScanFault(op, path, s);
  free(buf);
  *headers = s.headers;
}

// What the scan of one byte range found: the records whose header starts in it, in
// order (the last one's length counting only the range's bytes), and the sequence
// bytes before its first header.
struct fastarange_t {
  std::vector<fastaread_t> reads;
  fastanotes_t notes;
  int64_t lead = 0;
  long long lines = 0;  // line feeds of the lines that start in it
  bool fault = false;   // left to the scan in order, which reports it
};

struct rangescan_t {
  int fd;
  uint64_t size, rangebytes;
  size_t chunkbytes;
  std::vector<fastarange_t> ranges;
};

// Bytes of the file from `at`, as many as fit in `len`; 0 only at the file's end.
// false when the file cannot be read or turns out shorter than it was.
bool ReadAt(const rangescan_t &j, char *to, size_t len, uint64_t at, size_t *got) {
  if (at >= j.size) {
    *got = 0;
    return true;
  }
  len = static_cast<size_t>(std::min<uint64_t>(len, j.size - at));
  for (;;) {
    ssize_t n = pread(j.fd, to, len, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *got = static_cast<size_t>(n);
    return true;
  }
}

// Range k holds the lines that start at its bytes [lo, hi): after the first line
// feed from byte lo - 1 (from byte 0 for the first range), up to the line feed of the
// line that holds byte hi - 1, however far it runs. Read in pieces of chunkbytes.
void ScanRange(const rangescan_t &j, uint64_t k, fastarange_t *r) {
  const uint64_t lo = k * j.rangebytes;
  const uint64_t hi = std::min(j.size, lo + j.rangebytes);
  char *buf = static_cast<char *>(malloc(j.chunkbytes));
  if (buf == nullptr) OutOfMemory("the FASTA read buffer");
  fastascanner_t s;
  s.reads = &r->reads;
  s.notes = &r->notes;
  s.continues = true;
  bool started = lo == 0;
  uint64_t at = started ? 0 : lo - 1;  // the file offset of buf[0]
  for (;;) {
    size_t got;
    if (!ReadAt(j, buf, j.chunkbytes, at, &got)) {
      r->fault = true;
      break;
    }
    if (got == 0) {
      // The file's end: a last line without line feed, or no line start in the range.
      if (started && !s.Finish()) r->fault = true;
      break;
    }
    const char *from = buf;
    const char *end = buf + got;
    if (!started) {
      const char *nl = static_cast<const char *>(memchr(buf, '\n', got));
      if (nl == nullptr) {
        at += got;
        continue;
      }
      from = nl + 1;
      started = true;
      if (at + static_cast<uint64_t>(from - buf) >= hi) break;  // no line starts in the range
    }
    bool last = false;
    if (at + got > hi - 1) {
      // The piece holds byte hi - 1 or passes it: the range ends at the first line
      // feed from there.
      const uint64_t stop = std::max(at + static_cast<uint64_t>(from - buf), hi - 1);
      const char *nl = static_cast<const char *>(
          memchr(buf + (stop - at), '\n', static_cast<size_t>(at + got - stop)));
      if (nl != nullptr) {
        end = nl + 1;
        last = true;
      }
    }
    if (!s.Feed(from, end)) {
      r->fault = true;
      break;
    }
    if (last) {
      if (!s.Finish()) r->fault = true;
      break;
    }
    at += got;
  }
  free(buf);
  r->lead = s.lead;
  r->lines = s.lineno - 1;
}

// Adds the ranges' records to `reads` in file order; false when the file must be
// scanned in order instead (a fault, or a record's length that only the whole file
// gives: sequence text before the first header, or a sequence too long).
bool MergeRanges(std::vector<fastarange_t> &ranges, std::vector<fastaread_t> *reads,
                 fastanotes_t *notes, long long *headers) {
  const size_t before = reads->size();
  long long lines = 0;
  int64_t len = 0;  // the length of the last record so far
  for (fastarange_t &r : ranges) {
    if (r.fault) return false;
    if (r.lead > 0) {
      if (reads->size() == before) return false;
      len += r.lead;
      if (len > INT32_MAX) return false;
      reads->back().len = static_cast<int32_t>(len);
    }
    if (!r.reads.empty()) len = r.reads.back().len;
    if (notes != nullptr && r.notes.unnumbered > 0) {
      if (notes->unnumbered == 0) {
        notes->first_unnumbered = r.notes.first_unnumbered;
        notes->first_unnumbered_line = lines + r.notes.first_unnumbered_line;
      }
      notes->unnumbered += r.notes.unnumbered;
    }
    reads->insert(reads->end(), r.reads.begin(), r.reads.end());
    std::vector<fastaread_t>().swap(r.reads);
    lines += r.lines;
  }
  *headers = static_cast<long long>(reads->size() - before);
  return true;
}

}  // namespace

void ScanFastaReads(const char *path, std::vector<fastaread_t> *reads, fastanotes_t *notes,
                    int threads, readnames_t *names) {
  ScanFastaReadsInRanges(path, reads, notes, threads, 0, kScanChunk, names);
}

bool ScanFastaReadsInRanges(const char *path, std::vector<fastaread_t> *reads,
                            fastanotes_t *notes, int threads, uint64_t rangebytes,
                            size_t chunkbytes, readnames_t *names) {
  const char *op = "LoadFastafile";
  FILE *in = GetStreamIn(path);
  long long headers = 0;
  // A file whose first byte is '@' is FASTQ (plain or compressed, from a pipe too).
  int first = EOF;
  const int plainfd = StreamPlainFd(in);
  if (plainfd >= 0) {
    unsigned char c;
    if (pread(plainfd, &c, 1, 0) == 1) first = c;
  } else if ((first = getc(in)) != EOF) {
    ungetc(first, in);
  }
  if (first == '@') {
    headers = ScanFastqStream(path, in, reads, notes, names);
    CloseStream(path, in);
    fprintf(stderr, "%lld sequences in file %s\n", headers, path);
    return false;
  }
  // Names are numbered in file order, as the scan in order meets them.
  const int fd = threads > 1 && names == nullptr ? StreamPlainFd(in) : -1;
  struct stat st;
  bool done = false;
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
    // A regular file read as it is: byte ranges side by side, a few per thread so
    // that the threads stay busy to the end.
    rangescan_t job;
    job.fd = fd;
    job.size = static_cast<uint64_t>(st.st_size);
    const uint64_t share = job.size / (static_cast<uint64_t>(threads) * 8);
    job.rangebytes = rangebytes > 0 ? rangebytes : std::max<uint64_t>(kScanChunk, share);
    job.chunkbytes = std::max<size_t>(1, chunkbytes);
    const uint64_t nranges = (job.size + job.rangebytes - 1) / job.rangebytes;
    if (nranges > 1) {
      job.ranges.resize(static_cast<size_t>(nranges));
      RunPieces(static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(threads), nranges)),
                nranges, [&job](uint64_t k) { ScanRange(job, k, &job.ranges[static_cast<size_t>(k)]); });
      const size_t before = reads->size();
      fastanotes_t merged = notes != nullptr ? *notes : fastanotes_t();
      done = MergeRanges(job.ranges, reads, notes != nullptr ? &merged : nullptr, &headers);
      if (done && notes != nullptr) *notes = merged;
      if (!done) reads->resize(before);
    }
  }
  if (!done) {
    // Read in order: a stream, one thread, a small file, or a file with a fault (or
    // text before its first header, or a sequence too long), which the scan in order
    // reports as it finds it.
    ScanInOrder(op, path, in, reads, notes, names, &headers);
  }
  CloseStream(path, in);
  fprintf(stderr, "%lld sequences in file %s\n", headers, path);
  return done;
}

uint32_t LargestReadId(const std::vector<fastaread_t> &reads) {
  uint32_t max = 0;
  for (const fastaread_t &r : reads)
    if (r.id > 0 && static_cast<uint32_t>(r.id) > max) max = static_cast<uint32_t>(r.id);
  return max;
}

void WarnAboutFastaNames(const char *path, const std::vector<fastaread_t> &reads,
                         const fastanotes_t &notes) {
  if (notes.unnumbered > 0)
    fprintf(stderr,
            "Warning: %lld record(s) of the FASTA file >%s< have a name that does not begin with "
            "a decimal read identifier (such reads are left out); the first is >%s< (line %lld)\n",
            notes.unnumbered, path, notes.first_unnumbered.c_str(), notes.first_unnumbered_line);
  // Identifiers that rise from record to record (a file in read order, or names
  // numbered as they are met) name no record twice.
  int32_t last = -1;
  size_t rising = 0;
  while (rising < reads.size() && (reads[rising].id < 0 || reads[rising].id > last)) {
    if (reads[rising].id >= 0) last = reads[rising].id;
    rising++;
  }
  if (rising == reads.size()) return;
  // The first record, in file order, whose identifier an earlier record has: from the
  // identifiers sorted with their places (memory of the reads, not of the largest
  // identifier: a single read may name identifier 2147483647).
  std::vector<std::pair<int32_t, size_t>> ids;
  ids.reserve(reads.size());
  for (size_t k = 0; k < reads.size(); k++)
    if (reads[k].id >= 0) ids.push_back({reads[k].id, k});
  std::sort(ids.begin(), ids.end());
  size_t first = reads.size();
  int32_t twice = -1;
  for (size_t k = 1; k < ids.size(); k++) {
    // The second record of an identifier is where a reading in order meets it again.
    if (ids[k].first == ids[k - 1].first && (k < 2 || ids[k - 2].first != ids[k].first) &&
        ids[k].second < first) {
      first = ids[k].second;
      twice = ids[k].first;
    }
  }
  if (twice >= 0)
    fprintf(stderr, "Warning: read identifier %d names more than one record of the FASTA file >%s<\n",
            static_cast<int>(twice), path);
}
