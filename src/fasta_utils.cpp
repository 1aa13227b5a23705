#include "fasta_utils.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/linereader.h"
#include "general/streams.h"
#include "general/system.h"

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

// Leading decimal number of a name, -1 when it does not begin with a digit.
int32_t NameId(const char *op, const char *path, long long lineno, const char *name, size_t n) {
  if (n == 0 || static_cast<unsigned>(name[0] - '0') >= 10) return -1;
  int64_t v = 0;
  for (size_t i = 0; i < n && static_cast<unsigned>(name[i] - '0') < 10; i++) {
    v = v * 10 + (name[i] - '0');
    if (v > INT32_MAX) {
      fprintf(stderr,
              "%s/FATAL error: read identifier %.*s is larger than %" PRId32
              ", line %lld of file >%s<\n",
              op, static_cast<int>(n), name, INT32_MAX, lineno, path);
      ExitProcess(1);
    }
  }
  return static_cast<int32_t>(v);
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

void ScanFastaReads(const char *path, std::vector<fastaread_t> *reads, fastanotes_t *notes) {
  // A byte-wise pass over fixed chunks: sequence lines are measured, never held, so
  // that a read of any length costs no memory.
  const char *op = "LoadFastafile";
  FILE *in = GetStreamIn(path);
  const size_t kChunk = 1 << 20;
  char *buf = static_cast<char *>(malloc(kChunk));
  if (buf == nullptr) OutOfMemory("the FASTA read buffer");
  enum { LINE_START, NAME, HEADER_REST, SEQUENCE } state = LINE_START;
  char name[kMaxName + 1];
  size_t namelen = 0;
  long long lineno = 1;
  long long headers = 0;
  int64_t len = 0;
  auto finish_name = [&]() {
    reads->push_back({NameId(op, path, lineno, name, namelen), 0});
    if (reads->back().id < 0 && notes != nullptr && notes->unnumbered++ == 0) {
      notes->first_unnumbered.assign(name, namelen);
      notes->first_unnumbered_line = lineno;
    }
    headers++;
    len = 0;
  };
  for (;;) {
    size_t got = fread(buf, 1, kChunk, in);
    if (got == 0) {
      if (ferror(in)) {
        fprintf(stderr, "%s/FATAL error: unable to read file >%s< (%s)\n", op, path,
                strerror(errno != 0 ? errno : EIO));
        ExitProcess(1);
      }
      break;
    }
    const char *p = buf;
    const char *end = buf + got;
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
            if (headers == 0) TextBeforeHeader(op, path, lineno);
            state = SEQUENCE;
          }
          break;
        case NAME:
          if (*p == ' ' || *p == '\n') {
            finish_name();
            state = *p == ' ' ? HEADER_REST : LINE_START;
            if (*p == '\n') lineno++;
          } else {
            if (namelen == kMaxName) NameTooLong(op, path, lineno);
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
            if (len > INT32_MAX) {
              fprintf(stderr,
                      "%s/FATAL error: sequence longer than %" PRId32 " bases, line %lld of file "
                      ">%s<\n",
                      op, INT32_MAX, lineno, path);
              ExitProcess(1);
            }
            reads->back().len = static_cast<int32_t>(len);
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
  }
  if (state == NAME) finish_name();
  free(buf);
  CloseStream(path, in);
  fprintf(stderr, "%lld sequences in file %s\n", headers, path);
}

uint32_t LargestReadId(const std::vector<fastaread_t> &reads) {
  uint32_t max = 0;
  for (const fastaread_t &r : reads)
    if (r.id > 0 && static_cast<uint32_t>(r.id) > max) max = static_cast<uint32_t>(r.id);
  return max;
}

void WarnAboutFastaNames(const char *path, const std::vector<fastaread_t> &reads, uint32_t max,
                         const fastanotes_t &notes) {
  if (notes.unnumbered > 0)
    fprintf(stderr,
            "Warning: %lld record(s) of the FASTA file >%s< have a name that does not begin with "
            "a decimal read identifier (such reads are left out); the first is >%s< (line %lld)\n",
            notes.unnumbered, path, notes.first_unnumbered.c_str(), notes.first_unnumbered_line);
  std::vector<bool> seen(static_cast<size_t>(max) + 1, false);
  for (const fastaread_t &r : reads) {
    if (r.id < 0) continue;
    if (seen[static_cast<size_t>(r.id)]) {
      fprintf(stderr,
              "Warning: read identifier %d names more than one record of the FASTA file >%s<\n",
              static_cast<int>(r.id), path);
      break;
    }
    seen[static_cast<size_t>(r.id)] = true;
  }
}
