#include "gzipreader.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include "general/streams.h"
#include "general/system.h"

namespace {

const size_t kInputBytes = 1 << 20;

struct gzreader_t {
  int fd;
  std::string name;
  inflate_state st;
  unsigned char *in;
  bool eof = false;    // the input is at its end
  bool done = false;   // every member read and checked
  std::atomic<bool> busy{false};  // a reading, or the look at exit, has the reader
  FILE *file = nullptr;  // the stream it reads for
  bool defer = false;    // damage waits for GzipReportFault (GzipDeferFaults)
  bool leave = false;    // not looked at when the process exits (GzipLeaveAtExit)
  std::string fault;     // the damage met, when it waits
};

// Open readers, for the look at their rest at exit.
std::mutex g_mu;
std::set<gzreader_t *> g_open;
// The process is ending (the look at exit has begun): no reading starts or returns.
std::atomic<bool> g_ending{false};

// A thread that reads while another ends the process (an allocation failed in a
// worker, say) waits there for the end: it must not inflate beside the look at exit,
// nor go on with data that nothing will take.
[[noreturn]] void WaitForTheEnd() {
  for (;;) pause();
}

// The reader of `stream`, or null (the lock held).
gzreader_t *Find(FILE *stream) {
  for (gzreader_t *r : g_open)
    if (r->file == stream) return r;
  return nullptr;
}

const char *WhatIsWrong(int rc) {
  switch (rc) {
    case ISAL_INVALID_BLOCK:
      return "damaged data: invalid deflate block";
    case ISAL_INVALID_SYMBOL:
      return "damaged data: invalid deflate symbol";
    case ISAL_INVALID_LOOKBACK:
      return "damaged data: invalid back-reference distance";
    case ISAL_INVALID_WRAPPER:
      return "not gzip data, or a damaged gzip header";
    case ISAL_UNSUPPORTED_METHOD:
      return "unsupported compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "damaged data: CRC-32 or length of a member does not match";
    default:
      return "unsupported gzip header";
  }
}

// Fills the input buffer when it is empty. False at the end of the input; a read
// error sets *why.
bool Fill(gzreader_t *r, std::string *why) {
  if (r->st.avail_in > 0) return true;
  if (r->eof) return false;
  for (;;) {
    ssize_t n = read(r->fd, r->in, kInputBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = strerror(errno);
      r->eof = true;
      return false;
    }
    if (n == 0) {
      r->eof = true;
      return false;
    }
    r->st.next_in = r->in;
    r->st.avail_in = static_cast<uint32_t>(n);
    return true;
  }
}

// Decompresses into buf: the number of bytes, 0 at the end of the last member, -1 when
// the data is wrong (*why says how).
ssize_t Inflate(gzreader_t *r, char *buf, size_t size, std::string *why) {
  if (r->done || size == 0) return 0;
  if (size > UINT32_MAX) size = UINT32_MAX;
  for (;;) {
    if (r->st.block_state == ISAL_BLOCK_FINISH) {
      // A member ended, checked: another one follows, or the data ends here.
      if (!Fill(r, why)) {
        if (!why->empty()) return -1;
        r->done = true;
        return 0;
      }
      uint8_t *next = r->st.next_in;
      uint32_t avail = r->st.avail_in;
      isal_inflate_reset(&r->st);
      r->st.crc_flag = ISAL_GZIP;
      r->st.next_in = next;
      r->st.avail_in = avail;
    }
    Fill(r, why);
    if (!why->empty()) return -1;
    const uint32_t before = r->st.avail_in;
    r->st.next_out = reinterpret_cast<uint8_t *>(buf);
    r->st.avail_out = static_cast<uint32_t>(size);
    int rc = isal_inflate(&r->st);
    if (rc < 0 || (rc != ISAL_DECOMP_OK && rc != ISAL_END_INPUT && rc != ISAL_OUT_OVERFLOW)) {
      *why = WhatIsWrong(rc);
      return -1;
    }
    const size_t got = size - r->st.avail_out;
    if (got > 0) return static_cast<ssize_t>(got);
    if (r->st.block_state == ISAL_BLOCK_FINISH) continue;
    if (r->st.avail_in == 0 && r->eof) {
      *why = "the data ends inside a member: the file is truncated";
      return -1;
    }
    if (r->st.avail_in == before && before > 0) {  // no progress: never loop for ever
      *why = WhatIsWrong(rc);
      return -1;
    }
  }
}

ssize_t CookieRead(void *cookie, char *buf, size_t size) {
  gzreader_t *r = static_cast<gzreader_t *>(cookie);
  // The reader is claimed, so that the look at exit takes it only when idle.
  if (g_ending || r->busy.exchange(true)) WaitForTheEnd();
  std::string why;
  ssize_t n = Inflate(r, buf, size, &why);
  if (n < 0) {
    if (r->defer) {
      // The reader reports it once it has dealt with the data before it.
      r->fault = why;
      r->done = true;
      r->busy = false;
      if (g_ending) WaitForTheEnd();
      errno = EIO;
      return -1;
    }
    fprintf(stderr, "GetStreamIn/FATAL error: >ISA-L inflate< failed on file >%s< (%s)\n",
            r->name.c_str(), why.c_str());
    ExitProcess(1);
  }
  r->busy = false;
  if (g_ending) WaitForTheEnd();
  return n;
}

int CookieClose(void *cookie) {
  gzreader_t *r = static_cast<gzreader_t *>(cookie);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_open.erase(r);
  }
  int rc = close(r->fd);
  free(r->in);
  delete r;
  return rc;
}

// At an exit while readers are open and idle: the rest of each is read, for up to a
// second, and damage found there is reported as the likely cause of the exit. A
// reader is taken only when no thread reads it (claimed as a reading claims it, so
// that the two never inflate at once), and kept: the process ends.
void LookAtTheRest() {
  static char sink[1 << 16];
  g_ending = true;
  std::lock_guard<std::mutex> lock(g_mu);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (gzreader_t *r : g_open) {
    bool idle = false;
    if (r->leave || !r->busy.compare_exchange_strong(idle, true)) continue;
    std::string why = r->fault;  // damage met already, waiting to be reported
    while (std::chrono::steady_clock::now() < until) {
      ssize_t n = Inflate(r, sink, sizeof sink, &why);
      if (n <= 0) break;
    }
    if (!why.empty())
      fprintf(stderr, "Reason: >ISA-L inflate< failed on file >%s< (%s)\n", r->name.c_str(),
              why.c_str());
  }
}

}  // namespace

FILE *OpenGzipReader(int fd, const char *name) {
  gzreader_t *r = new gzreader_t();
  r->fd = fd;
  r->name = name;
  r->in = static_cast<unsigned char *>(malloc(kInputBytes));
  if (r->in == nullptr) OutOfMemory("the gzip input buffer");
  isal_inflate_init(&r->st);
  r->st.crc_flag = ISAL_GZIP;
  r->st.avail_in = 0;
  cookie_io_functions_t io = {CookieRead, nullptr, nullptr, CookieClose};
  FILE *f = fopencookie(r, "r", io);
  if (f == nullptr) OutOfMemory("a gzip stream");
  r->file = f;
  static bool registered = false;
  std::lock_guard<std::mutex> lock(g_mu);
  if (!registered) atexit(LookAtTheRest);
  registered = true;
  g_open.insert(r);
  return f;
}

void UseGzipReader() {
  const char *choice = getenv("OVSIFT_GZIP");
  if (choice != nullptr && strcmp(choice, "program") == 0) return;
  static const gzipopener_t kReader = {OpenGzipReader, "libisal"};
  StreamSetGzipReader(&kReader);
}

void GzipDeferFaults(FILE *stream) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (gzreader_t *r = Find(stream)) r->defer = true;
}

void GzipReportFault(FILE *stream) {
  gzreader_t *r;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    r = Find(stream);
    if (r == nullptr || r->fault.empty()) return;
    r->leave = true;  // told here, not again at exit
  }
  fprintf(stderr, "GetStreamIn/FATAL error: >ISA-L inflate< failed on file >%s< (%s)\n", r->name.c_str(),
          r->fault.c_str());
  ExitProcess(1);
}

void GzipLeaveAtExit(FILE *stream) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (gzreader_t *r = Find(stream)) r->leave = true;
}
