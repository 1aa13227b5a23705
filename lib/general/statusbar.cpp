#include "general/statusbar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/system.h"

namespace {

const int kCellWidth = 4;  // characters per worker in the status line

}  // namespace

uint64_t StatusBar(uint64_t done, uint64_t total) {
  if (total == 0) {
    done = 1;
    total = 1;
  }
  uint64_t step = total / 10;
  if (step == 0) step = 1;
  // The bar is composed first and written at once: one write per redraw.
  char bar[80];
  size_t len = 0;
  bar[len++] = '\r';
  bar[len++] = '|';
  for (uint64_t s = 1; s <= 10; s++, len += 4) memcpy(bar + len, s * step <= done ? "====" : "    ", 4);
  snprintf(bar + len, sizeof(bar) - len, "| %llu%c", static_cast<unsigned long long>(done * 100 / total), '%');
  fputs(bar, stderr);
  fflush(stderr);
  return step;
}

void CloseStatusBar(void) {
  fprintf(stderr, "\r|========================================| 100%c\n", '%');
  fflush(stderr);
}

void InitSMPStatusBar(int n, threadargs_t *tmpl) {
  if (n < 0) n = 0;
  size_t cap = 5 * static_cast<size_t>(n) + 10;
  char *line = static_cast<char *>(malloc(cap));
  if (line == nullptr) Fatal("InitSMPStatusBar: out of memory");
  memset(line, ' ', static_cast<size_t>(kCellWidth) * n);
  line[kCellWidth * n] = '\0';
  tmpl->statusline = line;
  fprintf(stderr, "CPU ");
  for (int w = 1; w <= n; w++) fprintf(stderr, "%4d", w);
  fprintf(stderr, "\n");
  fprintf(stderr, "%%   %s", line);
  fflush(stderr);
}

uint64_t SMPStatusBar(int worker, uint64_t done, uint64_t total, threadargs_t *args) {
  char cell[32];
  uint64_t step = 1;
  if (total == 0) {
    snprintf(cell, sizeof(cell), " %03d", 100);
  } else {
    step = total / 10;
    if (step == 0) step = 1;
    // The percentage is carried as a 32-bit signed number; a huge done wraps (on
    // unsigned values, so the wrap is defined) and may turn negative.
    uint32_t bits = static_cast<uint32_t>(done * 100 / total);
    if (static_cast<int32_t>(bits) % 10 != 0) bits += 1;
    int32_t p = static_cast<int32_t>(bits);
    if (p == 100)
      snprintf(cell, sizeof(cell), " %03d", 100);
    else
      snprintf(cell, sizeof(cell), "  %02d", p);
    if (p < 0) {
      fprintf(stderr, "ATTENTION : %d<<\n", p);
      fflush(stderr);
    }
  }
  // The worker number is a 16-bit quantity; a number beyond the line's cells
  // changes no cell.
  size_t w = static_cast<uint16_t>(worker);
  if (pthread_rwlock_wrlock(args->statuslock) != 0) Fatal("can't get wrlock");
  char *line = args->statusline;
  size_t cells = line != nullptr ? strlen(line) / kCellWidth : 0;
  if (w < cells) memcpy(line + w * kCellWidth, cell, kCellWidth);
  fprintf(stderr, "\r%%   %s", line != nullptr ? line : "");
  fflush(stderr);
  pthread_rwlock_unlock(args->statuslock);
  return step;
}

void CloseSMPStatusBar(int n, threadargs_t *tmpl) {
  char *line = tmpl->statusline;
  if (line == nullptr) return;
  // The line has the cells InitSMPStatusBar made and no room for more.
  int cells = static_cast<int>(strlen(line) / kCellWidth);
  if (n < 0) n = 0;
  if (n > cells) n = cells;
  for (int w = 0; w < n; w++) memcpy(line + w * kCellWidth, " 100", kCellWidth);
  line[kCellWidth * n] = '\0';
  fprintf(stderr, "\r%%   %s\n", line);
  fflush(stderr);
  free(line);
  tmpl->statusline = nullptr;
}
