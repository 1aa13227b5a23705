// A live status line on a terminal: during a reading pass or a long stage, one line
// redrawn in place on standard error with the pass, the percent of the input read,
// the lines per second and the elapsed time, at most four times a second:
//
//   LoadOverlaps: 42.7%  1.20M lines  3.05M lines/s  0:00:07
//
// It exists only when standard error is a terminal; otherwise every call below does
// nothing and standard error carries exactly the bytes it would without this unit.
//
// A drawn line is "\r" + text + "\033[K" (carriage return, text, clear to the end of
// the line), cut to the terminal width so that it never wraps; it is erased with
// "\r\033[K". On a terminal, ProgressInit puts standard error behind a stream that
// erases the status line before it writes anything, so that every log line, warning
// and fatal message, whoever prints it, starts on a clean line.
//
// Not thread-safe: call ProgressStart, ProgressUpdate and ProgressStop from one
// thread (a reading pass run by several threads reports through the thread that
// merges their counts).
#ifndef OVSIFT_GENERAL_PROGRESSLINE_H
#define OVSIFT_GENERAL_PROGRESSLINE_H

#include <cstdint>
#include <cstdio>

// Whether a status line is drawn at all (standard error is a terminal, or a test
// attached one). Read by the inline fast path of ProgressUpdate.
extern int g_progress_on;

// Turns the status line on when standard error is a terminal: standard error is
// replaced by an erasing stream on descriptor 2 (fully buffered, 64 KiB), and the
// line is erased at exit. Call once, at the start of the program, before anything is
// written to standard error. Does nothing when standard error is not a terminal.
void ProgressInit(void);

// Begins a pass or stage named `label` over `total` bytes of raw input (the bytes of
// the file as stored: compressed bytes for compressed input); 0 when the size is not
// known (no percent is shown then). Draws the line at once. A pass already running
// is replaced.
void ProgressStart(const char *label, uint64_t total);

// Reports the progress of the running pass: raw bytes consumed and lines read so far.
// Cheap enough to call once a line: the clock is read only when the counts have moved
// by 64 KiB or 4096 lines since the last reading, and the line is redrawn when a
// quarter of a second has passed since the last drawing.
void ProgressUpdateOn(uint64_t bytes, uint64_t lines);
inline void ProgressUpdate(uint64_t bytes, uint64_t lines) {
  if (g_progress_on) ProgressUpdateOn(bytes, lines);
}

// Ends the running pass and erases its line.
void ProgressStop(void);

// Erases the status line if one is on the screen (the pass goes on; the line comes
// back at the next drawing).
void ProgressErase(void);

// For tests: draws on descriptor `fd` (a pipe or a file standing for the terminal)
// `columns` wide, reading the time in seconds from `clock`; fd -1 turns the line off.
void ProgressAttach(int fd, int columns, double (*clock)(void));

// For tests and ProgressInit: a stream on descriptor `fd` that erases the status
// line before each write and, when a pass is running and its last byte ended a line,
// draws the line again (rate-limited as above). Unbuffered until the caller sets a
// buffer.
FILE *ProgressErasingStream(int fd);

#endif
