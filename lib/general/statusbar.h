// Console progress displays on standard error, redrawn in place with a carriage
// return: a ten-segment bar for one loop (StatusBar, CloseStatusBar), and a one-line
// table of one percentage cell per worker for work run through the launchers of
// general/threads.h (InitSMPStatusBar, SMPStatusBar, CloseSMPStatusBar).
//
// The multi-worker line lives in the `statusline` of the launch's records: 4
// characters per worker (worker w at 4w..4w+3), " 100" when finished, else two blanks
// and a two-digit percentage.
#ifndef OVSIFT_GENERAL_STATUSBAR_H
#define OVSIFT_GENERAL_STATUSBAR_H

#include <cstdint>

#include "general/threads.h"

// Draws "\r|" + ten segments ("====" for each step of `total`/10 items reached,
// else four blanks) + "| <done*100/total>%" and flushes. A total of 0 is drawn as
// done. Returns the step: the number of items one segment stands for (at least 1).
uint64_t StatusBar(uint64_t done, uint64_t total);

// Draws the full bar at 100% and ends the line.
void CloseStatusBar(void);

// Allocates the status line of n workers (all cells blank) into tmpl->statusline,
// then writes the header "CPU " + "%4d" per worker 1..n + newline, and the blank
// line "%   <cells>" (no line end). Call it before the launch that copies the
// template.
void InitSMPStatusBar(int n, threadargs_t *tmpl);

// Sets worker `worker`'s cell (low 16 bits of the number; a number without a cell
// changes nothing) to done/total in percent, rounded up to the next ten unless
// already a multiple of ten, and redraws the whole line as "\r%   <cells>". The cell
// update and the drawing happen under a write lock on args->statuslock, so the lines
// of concurrent workers never interleave. A total of 0 is shown as 100. Returns the
// step, total/10 but at least 1. Ends the process ("can't get wrlock") when the lock
// cannot be taken.
uint64_t SMPStatusBar(int worker, uint64_t done, uint64_t total, threadargs_t *args);

// Sets the n cells to " 100", draws the line and ends it, then releases the line
// (tmpl->statusline becomes null). Must not overlap with SMPStatusBar calls.
void CloseSMPStatusBar(int n, threadargs_t *tmpl);

#endif
