#include "general/linereader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "general/progressline.h"
#include "general/streams.h"
#include "general/system.h"

namespace {
const size_t kChunk = 1 << 20;

// How far the input is read, for the status line: for a compressed file, the
// compressed bytes that its decompressor has read and the file's size; otherwise the
// bytes handed out and, for a regular file, its size (0, unknown, for a pipe).
void ReadSoFar(const linereader_t *r, uint64_t *bytes, uint64_t *total) {
  if (StreamDecompression(r->stream) != STREAM_NOT_COMPRESSED) {
    StreamRawProgress(r->stream, bytes, total);
    return;
  }
  *bytes = r->consumed;
  *total = 0;
  struct stat st;
  const int fd = fileno(r->stream);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) *total = static_cast<uint64_t>(st.st_size);
}

}  // namespace

void LineReaderInit(linereader_t *r, FILE *stream, const char *op, const char *path,
                    size_t maxline) {
  r->stream = stream;
  r->path = path;
  r->op = op;
  r->cap = kChunk;
  if (maxline != 0 && maxline + 2 > r->cap) r->cap = maxline + 2;
  r->buf = static_cast<char *>(malloc(r->cap));
  if (r->buf == nullptr) OutOfMemory("a line buffer");
  r->beg = r->end = 0;
  r->maxline = maxline;
  r->lineno = 0;
  r->eof = 0;
  r->had_newline = 0;
  r->consumed = 0;
  // A pipe has no size: the line shows no percent, only the lines and their rate.
  uint64_t bytes = 0, total = 0;
  if (g_progress_on) ReadSoFar(r, &bytes, &total);
  ProgressStart(op, total);
}

int LineReaderNext(linereader_t *r, const char **line, size_t *len) {
  size_t scanned = 0;  // bytes after beg known to hold no line feed
  for (;;) {
    char *start = r->buf + r->beg;
    size_t avail = r->end - r->beg;
    char *nl = static_cast<char *>(memchr(start + scanned, '\n', avail - scanned));
    if (nl != nullptr) {
      size_t n = static_cast<size_t>(nl - start);
      r->lineno++;
      r->beg += n + 1;
      if (r->maxline != 0 && n > r->maxline) return LINE_TOO_LONG;
      *line = start;
      *len = n;
      r->had_newline = 1;
      return LINE_OK;
    }
    scanned = avail;
    if (r->maxline != 0 && avail > r->maxline) {
      r->lineno++;
      return LINE_TOO_LONG;
    }
    if (r->eof) {
      if (avail == 0) return LINE_END;
      r->lineno++;
      r->beg = r->end;
      *line = start;
      *len = avail;
      r->had_newline = 0;
      return LINE_OK;
    }
    // Move the partial line to the front, grow when it fills the buffer, read more.
    if (r->beg > 0) {
      memmove(r->buf, start, avail);
      r->beg = 0;
      r->end = avail;
    }
    // One byte stays free after the data, for the terminator of a last line.
    if (r->end + 1 >= r->cap) {
      size_t cap = r->cap * 2;
      char *grown = static_cast<char *>(realloc(r->buf, cap));
      if (grown == nullptr) OutOfMemory("a line buffer");
      r->buf = grown;
      r->cap = cap;
    }
    size_t got = fread(r->buf + r->end, 1, r->cap - r->end - 1, r->stream);
    r->end += got;
    r->consumed += got;
    if (g_progress_on) {
      uint64_t bytes, total;
      ReadSoFar(r, &bytes, &total);
      ProgressUpdate(bytes, static_cast<uint64_t>(r->lineno));
    }
    if (got == 0) {
      if (ferror(r->stream)) {
        fprintf(stderr, "%s/FATAL error: unable to read file >%s< (%s)\n", r->op, r->path,
                strerror(errno != 0 ? errno : EIO));
        ExitProcess(1);
      }
      r->eof = 1;
      r->buf[r->end] = '\0';
    }
  }
}

void LineReaderDone(linereader_t *r) {
  ProgressStop();
  free(r->buf);
  r->buf = nullptr;
}
