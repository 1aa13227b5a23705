// Line-by-line reading of a stream through one reused buffer, with line numbers.
// Lines are handed out in place (no copy, no allocation per line), without their
// line feed; a carriage return stays part of the line. The byte after a line is
// always readable: its line feed, or a terminating zero after the last line.
#ifndef OVSIFT_GENERAL_LINEREADER_H
#define OVSIFT_GENERAL_LINEREADER_H

#include <cstddef>
#include <cstdio>

struct linereader_t {
  FILE *stream;
  const char *path;     // file name, for messages
  const char *op;       // name of the operation reading, for messages
  char *buf;
  size_t cap;           // bytes allocated in buf
  size_t beg, end;      // unread bytes are buf[beg, end)
  size_t maxline;       // longest accepted line, line feed excluded; 0 = no limit
  long long lineno;     // number of the line last returned, 1-based
  int eof;              // the stream is exhausted
  int had_newline;      // the line last returned ended with a line feed
  unsigned long long consumed;  // bytes read from the stream so far
};

enum { LINE_END = 0, LINE_OK = 1, LINE_TOO_LONG = 2 };

// Prepares reading `stream` (opened by the caller). `op` and `path` name the
// reader in error messages. On a terminal, the reading shows as a status line named
// `op` (general/progressline.h) until LineReaderDone; the percent is shown when the
// size of the file behind the stream is known: a regular file, or a compressed one
// opened by GetStreamIn (general/streams.h), whose compressed bytes are counted.
void LineReaderInit(linereader_t *r, FILE *stream, const char *op, const char *path,
                    size_t maxline);

// Next line: LINE_OK with *line/*len set (valid until the next call), LINE_END at the
// end of the input, LINE_TOO_LONG when the line passes maxline (r->lineno names
// it). A read error ends the process with status 1 and a message naming the file.
int LineReaderNext(linereader_t *r, const char **line, size_t *len);

// Releases the buffer (the stream is the caller's to close).
void LineReaderDone(linereader_t *r);

#endif
