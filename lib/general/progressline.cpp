#include "general/progressline.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/ioctl.h>
#include <unistd.h>

int g_progress_on = 0;

namespace {

const double kRedrawSeconds = 0.25;         // at most four drawings a second
const uint64_t kClockBytes = 64 * 1024;     // counts that move before the clock is read
const uint64_t kClockLines = 4096;
const char kErase[] = "\r\033[K";

struct progress_state_t {
  int fd;                 // terminal descriptor; -1 = off
  int columns;            // fixed width (tests); 0 = ask the terminal at each drawing
  double (*clock)(void);  // seconds, monotonic
  int active;             // a pass or stage is running
  char label[64];
  uint64_t total;         // raw bytes of the input; 0 = unknown
  uint64_t bytes, lines;  // progress reported last
  uint64_t bytes_seen, lines_seen;  // counts when the clock was read last
  double start;           // clock at ProgressStart
  double last_draw;       // clock at the last drawing
  int shown;              // a status line is on the screen
  int at_line_start;      // the last byte written through the stream ended a line
  int drawing;            // inside Draw: the stream must not draw again
};

progress_state_t g_state = {-1, 0, nullptr, 0, {0}, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};

double MonotonicSeconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Writes everything or gives up quietly: the status line is a courtesy, never a
// reason to fail.
bool WriteAll(int fd, const char *data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// 1234 -> "1234", 12345 -> "12.3k", 3050000 -> "3.05M".
void HumanCount(double x, char *out, size_t cap) {
  if (x < 10000)
    snprintf(out, cap, "%.0f", x);
  else if (x < 1e6)
    snprintf(out, cap, "%.1fk", x / 1e3);
  else if (x < 1e9)
    snprintf(out, cap, "%.2fM", x / 1e6);
  else
    snprintf(out, cap, "%.2fG", x / 1e9);
}

int Columns(void) {
  if (g_state.columns > 0) return g_state.columns;
  struct winsize ws;
  if (ioctl(g_state.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// Draws the line. `flush`: text still in the standard error buffer goes out first,
// on a clean line (not from inside the stream's own write). A line that was left
// half written is never drawn over.
void Draw(double now, bool flush) {
  progress_state_t &s = g_state;
  if (flush) {
    s.drawing = 1;
    fflush(stderr);
    s.drawing = 0;
  }
  if (!s.at_line_start) return;
  // "label: [percent  ][lines  rate  ]elapsed"
  char text[256];
  int n = snprintf(text, sizeof text, "%s: ", s.label);
  if (s.total > 0) {
    double pct = 100.0 * static_cast<double>(s.bytes) / static_cast<double>(s.total);
    if (pct > 100.0) pct = 100.0;
    n += snprintf(text + n, sizeof text - n, "%.1f%%  ", pct);
  }
  double elapsed = now - s.start;
  if (elapsed < 0) elapsed = 0;
  if (s.lines > 0) {
    char count[32], rate[32];
    HumanCount(static_cast<double>(s.lines), count, sizeof count);
    HumanCount(elapsed > 0 ? static_cast<double>(s.lines) / elapsed : 0.0, rate, sizeof rate);
    n += snprintf(text + n, sizeof text - n, "%s lines  %s lines/s  ", count, rate);
  }
  long secs = static_cast<long>(elapsed);
  snprintf(text + n, sizeof text - n, "%ld:%02ld:%02ld", secs / 3600, secs / 60 % 60, secs % 60);
  // One column stays free: a line that fills the width makes some terminals wrap.
  size_t width = static_cast<size_t>(Columns() - 1);
  size_t len = strlen(text);
  if (len > width) len = width;
  char line[300];
  line[0] = '\r';
  memcpy(line + 1, text, len);
  memcpy(line + 1 + len, "\033[K", 3);
  if (WriteAll(s.fd, line, len + 4)) s.shown = 1;
  s.last_draw = now;
}

ssize_t ErasingWrite(void *cookie, const char *data, size_t len) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  progress_state_t &s = g_state;
  if (fd == s.fd) ProgressErase();
  if (!WriteAll(fd, data, len)) return -1;
  if (fd != s.fd || len == 0) return static_cast<ssize_t>(len);
  s.at_line_start = data[len - 1] == '\n';
  if (s.active && !s.drawing && s.at_line_start) {
    double now = s.clock();
    if (now - s.last_draw >= kRedrawSeconds) Draw(now, false);
  }
  return static_cast<ssize_t>(len);
}

void EraseAtExit(void) { ProgressErase(); }

}  // namespace

void ProgressAttach(int fd, int columns, double (*clock)(void)) {
  progress_state_t &s = g_state;
  s.fd = fd;
  s.columns = columns;
  s.clock = clock != nullptr ? clock : MonotonicSeconds;
  s.active = 0;
  s.shown = 0;
  s.at_line_start = 1;
  s.drawing = 0;
  g_progress_on = fd >= 0;
}

FILE *ProgressErasingStream(int fd) {
  cookie_io_functions_t io = {};
  io.write = ErasingWrite;
  return fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "w", io);
}

void ProgressInit(void) {
  if (!isatty(STDERR_FILENO)) return;
  FILE *err = ProgressErasingStream(STDERR_FILENO);
  if (err == nullptr) return;  // no status line, standard error unchanged
  static char buf[1 << 16];
  setvbuf(err, buf, _IOFBF, sizeof buf);
  fflush(stderr);
  stderr = err;
  ProgressAttach(STDERR_FILENO, 0, nullptr);
  // Exit handlers run before the streams are flushed: the line is gone before the
  // last buffered text (a fatal message, say) reaches the terminal.
  atexit(EraseAtExit);
}

void ProgressStart(const char *label, uint64_t total) {
  if (!g_progress_on) return;
  progress_state_t &s = g_state;
  snprintf(s.label, sizeof s.label, "%s", label);
  s.total = total;
  s.bytes = s.lines = s.bytes_seen = s.lines_seen = 0;
  s.start = s.clock();
  s.active = 1;
  Draw(s.start, true);
}

void ProgressUpdateOn(uint64_t bytes, uint64_t lines) {
  progress_state_t &s = g_state;
  if (!s.active) return;
  s.bytes = bytes;
  s.lines = lines;
  if (bytes - s.bytes_seen < kClockBytes && lines - s.lines_seen < kClockLines) return;
  s.bytes_seen = bytes;
  s.lines_seen = lines;
  double now = s.clock();
  if (now - s.last_draw >= kRedrawSeconds) Draw(now, true);
}

void ProgressStop(void) {
  if (!g_progress_on) return;
  g_state.active = 0;
  ProgressErase();
}

void ProgressErase(void) {
  progress_state_t &s = g_state;
  if (!s.shown) return;
  s.shown = 0;
  WriteAll(s.fd, kErase, sizeof kErase - 1);
}
