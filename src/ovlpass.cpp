#include "ovlpass.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "general/progressline.h"
#include "general/streams.h"
#include "general/system.h"
#include "workerpool.h"

namespace {

int g_threads = 1;

// Reads the blocks of one file: whole lines, the partial last line of each read
// carried over to the next block.
struct blockreader_t {
  FILE *stream;
  const char *op;
  const char *path;
  size_t blockbytes;
  std::vector<char> carry;  // start of a line not yet ended
  bool eof;
};

void NewBlock(ovlblock_t *b, size_t blockbytes) {
  // Room for a block, a partial line of the longest accepted length (carried over, or
  // read past the block's end), the byte before the block, and the terminator of a
  // last line without line feed.
  b->cap = blockbytes + kMaxOverlapLine + 3;
  b->buf = static_cast<char *>(malloc(b->cap));
  if (b->buf == nullptr) OutOfMemory("a block of overlap lines");
  b->data = b->buf;
  b->len = 0;
  b->result = nullptr;
}

void ResetBlock(ovlblock_t *b) {
  b->data = b->buf;
  b->len = 0;
  b->lines = 0;
  b->bad = 0;
  b->badkind = PASS_OK;
  b->why = nullptr;
  b->badid = 0;
  b->has_marker = false;
  b->marker.clear();
}

// Fills `b` with the next whole lines; false at the end of the file. A line that
// passes the longest accepted length without a line feed makes a block of its own,
// which the scan reports as too long.
bool ReadBlock(blockreader_t *r, ovlblock_t *b) {
  ResetBlock(b);
  size_t have = r->carry.size();
  if (have > 0) memcpy(b->data, r->carry.data(), have);
  r->carry.clear();
  for (;;) {
    if (r->eof) {
      if (have == 0) return false;
      b->len = have;
      b->data[have] = '\0';
      return true;
    }
    // Up to a block's worth; past it (a long line at the block's end), in steps of
    // a block, as far as the longest accepted line.
    size_t want = have < r->blockbytes ? r->blockbytes - have
                                       : std::min(r->blockbytes, r->blockbytes + kMaxOverlapLine - have);
    size_t got = fread(b->data + have, 1, want, r->stream);
    if (got == 0) {
      if (ferror(r->stream)) {
        fprintf(stderr, "%s/FATAL error: unable to read file >%s< (%s)\n", r->op, r->path,
                strerror(errno != 0 ? errno : EIO));
        ExitProcess(1);
      }
      r->eof = true;
      continue;
    }
    have += got;
    // The block ends after its last line feed; what follows waits for the next one.
    char *last = static_cast<char *>(memrchr(b->data, '\n', have));
    if (last != nullptr) {
      size_t used = static_cast<size_t>(last - b->data) + 1;
      r->carry.assign(b->data + used, b->data + have);
      b->len = used;
      return true;
    }
    if (have > kMaxOverlapLine) {
      b->len = have;
      b->data[have] = '\0';
      r->eof = true;  // the pass ends at this line
      return true;
    }
  }
}

// Reading a regular file by byte ranges, each worker its own: range k holds the
// lines that start at bytes k*size .. (k+1)*size - 1 of the file. Its lines are read
// with the byte before it, to see whether a line starts at its first byte, and as
// far past its end as the line that crosses it runs (at most the longest accepted
// line and its line feed: a line that runs further is too long, and the scan
// reports it).
struct rangereader_t {
  int fd;
  uint64_t size;       // the file's size when opened
  size_t rangebytes;
  const char *op;
  const char *path;
};

// Bytes read past a range's end for the line that crosses it, at first.
const uint64_t kRangeLookAhead = 4096;

uint64_t RangeCount(const rangereader_t &r) { return (r.size + r.rangebytes - 1) / r.rangebytes; }

void PreadFully(const rangereader_t &r, char *to, size_t len, uint64_t at) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = pread(r.fd, to + done, len - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A file that shrinks while it is read is an error, never a short input.
      fprintf(stderr, "%s/FATAL error: unable to read file >%s< (%s)\n", r.op, r.path,
              n < 0 ? strerror(errno) : "it became shorter while it was read");
      ExitProcess(1);
    }
    done += static_cast<size_t>(n);
  }
}

void ReadRange(const rangereader_t &r, uint64_t k, ovlblock_t *b) {
  ResetBlock(b);
  const uint64_t lo = k * r.rangebytes;
  const uint64_t hi = std::min(r.size, lo + r.rangebytes);  // range: [lo, hi)
  const uint64_t from = lo > 0 ? lo - 1 : 0;
  const uint64_t limit = std::min(r.size, hi + kMaxOverlapLine + 1);
  // A little past the range first; more, up to the limit, only for a long last line.
  uint64_t to = std::min(limit, hi + kRangeLookAhead);
  PreadFully(r, b->buf, static_cast<size_t>(to - from), from);
  while (to < limit && memchr(b->buf + (hi - 1 - from), '\n', static_cast<size_t>(to - (hi - 1))) == nullptr) {
    const uint64_t more = std::min(limit, to + kRangeLookAhead * 8);
    PreadFully(r, b->buf + (to - from), static_cast<size_t>(more - to), to);
    to = more;
  }
  const size_t got = static_cast<size_t>(to - from);
  const char *text = b->buf;
  // First line start at or after lo.
  size_t start = 0;
  if (lo > 0) {
    const char *nl = static_cast<const char *>(memchr(text, '\n', got));
    start = nl != nullptr ? static_cast<size_t>(nl - text) + 1 : got;
  }
  const size_t last = static_cast<size_t>(hi - 1 - from);  // the range's last byte
  if (start > last) {  // no line starts in the range
    b->data = b->buf + got;
    b->len = 0;
    b->data[0] = '\0';
    return;
  }
  // End after the line feed of the line holding the range's last byte.
  size_t end;
  const char *nl = static_cast<const char *>(memchr(text + last, '\n', got - last));
  if (nl != nullptr)
    end = static_cast<size_t>(nl - text) + 1;
  else
    end = got;  // the file's end, or a line too long for the scan to accept
  b->data = b->buf + start;
  b->len = end - start;
  if (nl == nullptr) b->data[b->len] = '\0';
}

[[noreturn]] void ReportFault(const char *op, const char *path, const ovlblock_t *b,
                              long long before, uint32_t max) {
  const long long lineno = before + b->bad;
  switch (b->badkind) {
    case PASS_TOO_LONG:
      LineTooLong(op, path, lineno, kMaxOverlapLine);
    case PASS_OUTSIDE:
      ReadOutsideTable(op, path, lineno, b->badid, max);
    default:
      MalformedOverlapLine(op, path, lineno, b->why);
  }
}

// Blocks and their state, shared by the reading thread and the workers.
struct passstate_t {
  std::mutex mu;
  std::condition_variable work;   // a block to scan or to commit, or the pass ends
  std::condition_variable space;  // a block is free again, or the pass ends
  std::vector<ovlblock_t> blocks;
  std::vector<int> state;         // per block: one of the states below
  std::vector<long long> seq;     // per block: its place in the file
  std::vector<int> queue;         // blocks to scan, in file order
  size_t qhead = 0;
  long long next_commit = 0;      // place of the next block to commit
  long long next_range = 0;       // reading by ranges: the next range to claim
  bool committing = false;        // a worker is committing (one at a time, in order)
  int fault = -1;                 // the block whose commit found the first fault
  bool stop = false;
};
enum { BLOCK_FREE = 0, BLOCK_QUEUED, BLOCK_SCANNING, BLOCK_SCANNED, BLOCK_COMMITTING };

}  // namespace

int SetOverlapPassThreads(int n, bool oversubscribe) {
  const int usable = UsableProcessors();
  n = std::min(n, oversubscribe ? std::max(usable, kMaxOversubscribedThreads) : usable);
  if (n < 1) n = 1;
  g_threads = n;
  return n;
}

int OverlapPassThreads() { return g_threads; }

bool RunOverlapPass(const char *op, const char *path, uint32_t max, const ovlpassfns_t &fns,
                    void *ctx, std::string *marker, size_t blockbytes) {
  blockreader_t reader;
  reader.stream = GetStreamIn(path);
  if (fns.opened != nullptr) fns.opened(ctx);
  uint64_t rawdone, rawtotal;
  StreamRawProgress(reader.stream, &rawdone, &rawtotal);
  ProgressStart(op, rawtotal);
  reader.op = op;
  reader.path = path;
  reader.blockbytes = blockbytes;
  reader.eof = false;
  long long lines = 0;
  bool has_marker = false;
  std::string first_marker;
  // Commits one scanned block in file order: the first fault ends the run.
  auto commit = [&](ovlblock_t *b) {
    if (b->bad != 0) return false;
    if (b->has_marker && !has_marker) {
      has_marker = true;
      first_marker = b->marker;
    }
    b->first_line = lines + 1;
    fns.commit(ctx, b);
    lines += b->lines;
    if (g_progress_on) {
      StreamRawProgress(reader.stream, &rawdone, &rawtotal);
      ProgressUpdate(rawdone, static_cast<uint64_t>(lines));
    }
    return true;
  };

  const int nthreads = g_threads;
  // A regular file read as it is: read by byte ranges, each worker its own.
  rangereader_t rangereader = {StreamPlainFd(reader.stream), 0, blockbytes, op, path};
  const bool ranges = rangereader.fd >= 0;
  long long nranges = 0;
  if (ranges) {
    struct stat st;
    if (fstat(rangereader.fd, &st) != 0) {
      fprintf(stderr, "%s/FATAL error: unable to read file >%s< (%s)\n", op, path, strerror(errno));
      ExitProcess(1);
    }
    rangereader.size = static_cast<uint64_t>(st.st_size);
    nranges = static_cast<long long>(RangeCount(rangereader));
  }
  // Decompression (a program, or the calling thread itself) takes one processor of the
  // N: one worker fewer, and at least one beside it.
  const streamdecomp_t decomp = ranges ? STREAM_NOT_COMPRESSED : StreamDecompression(reader.stream);
  const bool decompressing = decomp != STREAM_NOT_COMPRESSED;
  const int workers = decompressing ? std::max(1, nthreads - 1) : nthreads;
  if (nthreads <= 1 && !decompressing) {
    ovlblock_t b;
    NewBlock(&b, blockbytes);
    b.result = fns.newresult(ctx);
    for (long long k = 0; ranges ? k < nranges : ReadBlock(&reader, &b); k++) {
      if (ranges) ReadRange(rangereader, static_cast<uint64_t>(k), &b);
      fns.clearresult(ctx, b.result);
      fns.scan(ctx, &b);
      if (!commit(&b)) ReportFault(op, path, &b, lines, max);
    }
    fns.freeresult(ctx, b.result);
    free(b.buf);
  } else {
    // The calling thread reads; the workers scan blocks in any order and commit
    // them in file order, one worker at a time: whoever finds the next block scanned
    // and no commit under way commits it, then looks for the one after.
    passstate_t st;
    // A reader that decompresses in process is one of the N: when every block is
    // taken, it scans a queued one rather than wait for a free one.
    const bool reader_scans = decomp == STREAM_IN_PROCESS;
    const int nblocks = 2 * (workers + (reader_scans ? 1 : 0));
    st.blocks.resize(static_cast<size_t>(nblocks));
    st.state.assign(static_cast<size_t>(nblocks), BLOCK_FREE);
    st.seq.assign(static_cast<size_t>(nblocks), -1);
    for (ovlblock_t &b : st.blocks) {
      NewBlock(&b, blockbytes);
      b.result = fns.newresult(ctx);
    }
    auto committable = [&]() {
      if (st.committing || st.fault >= 0) return -1;
      for (int i = 0; i < nblocks; i++)
        if (st.seq[static_cast<size_t>(i)] == st.next_commit &&
            st.state[static_cast<size_t>(i)] == BLOCK_SCANNED)
          return i;
      return -1;
    };
    // The next queued block, taken for scanning (the lock held); -1 when none.
    auto take_queued = [&]() {
      if (st.qhead >= st.queue.size()) return -1;
      const int i = st.queue[st.qhead++];
      if (st.qhead == st.queue.size()) {
        st.queue.clear();
        st.qhead = 0;
      }
      st.state[static_cast<size_t>(i)] = BLOCK_SCANNING;
      return i;
    };
    auto worker = [&]() {
      std::unique_lock<std::mutex> lock(st.mu);
      for (;;) {
        int i = committable();
        if (i >= 0) {
          st.committing = true;
          st.state[static_cast<size_t>(i)] = BLOCK_COMMITTING;
          lock.unlock();
          const bool ok = commit(&st.blocks[static_cast<size_t>(i)]);
          lock.lock();
          st.committing = false;
          if (ok) {
            st.next_commit++;
            st.state[static_cast<size_t>(i)] = BLOCK_FREE;
            st.seq[static_cast<size_t>(i)] = -1;
            if (ranges && st.next_commit == nranges) {
              st.stop = true;  // the last range committed
              st.work.notify_all();
            } else if (ranges) {
              st.work.notify_one();  // a block to read a range into
            }
          } else {
            st.fault = i;
            st.stop = true;
            st.work.notify_all();
          }
          st.space.notify_one();
          continue;
        }
        if (st.stop) return;
        if (ranges && st.next_range < nranges) {
          // Claim the next range into a free block, if one is free.
          for (i = 0; i < nblocks && st.state[static_cast<size_t>(i)] != BLOCK_FREE; i++) {
          }
          if (i < nblocks) {
            const long long k = st.next_range++;
            st.state[static_cast<size_t>(i)] = BLOCK_SCANNING;
            st.seq[static_cast<size_t>(i)] = k;
            lock.unlock();
            ovlblock_t &b = st.blocks[static_cast<size_t>(i)];
            ReadRange(rangereader, static_cast<uint64_t>(k), &b);
            fns.clearresult(ctx, b.result);
            fns.scan(ctx, &b);
            lock.lock();
            st.state[static_cast<size_t>(i)] = BLOCK_SCANNED;
            continue;
          }
        }
        if ((i = take_queued()) >= 0) {
          lock.unlock();
          fns.scan(ctx, &st.blocks[static_cast<size_t>(i)]);
          lock.lock();
          st.state[static_cast<size_t>(i)] = BLOCK_SCANNED;
          continue;
        }
        st.work.wait(lock);
      }
    };
    std::vector<std::thread> threads;
    if (ranges && nranges == 0) st.stop = true;  // an empty file
    if (ranges) {
      // Every thread a worker, the calling one too, on the run's kept threads: the
      // pass ends when the last range is committed, or at the first fault.
      RunOnWorkers(workers, [](void *w, int) { (*static_cast<decltype(worker) *>(w))(); }, &worker);
    } else {
      for (int t = 0; t < workers; t++) threads.emplace_back(worker);
    }

    long long next_read = ranges ? nranges : 0;
    while (!ranges) {
      int freeslot = -1, scanslot = -1;
      {
        std::unique_lock<std::mutex> lock(st.mu);
        auto found = [&]() {
          if (st.fault >= 0) return true;
          for (int i = 0; i < nblocks; i++)
            if (st.state[static_cast<size_t>(i)] == BLOCK_FREE) {
              freeslot = i;
              return true;
            }
          return reader_scans && (scanslot = take_queued()) >= 0;
        };
        st.space.wait(lock, found);
        if (st.fault >= 0) break;
      }
      if (scanslot >= 0) {
        fns.scan(ctx, &st.blocks[static_cast<size_t>(scanslot)]);
        std::lock_guard<std::mutex> lock(st.mu);
        st.state[static_cast<size_t>(scanslot)] = BLOCK_SCANNED;
        st.work.notify_one();  // for the commit
        continue;
      }
      ovlblock_t &b = st.blocks[static_cast<size_t>(freeslot)];
      if (!ReadBlock(&reader, &b)) break;
      fns.clearresult(ctx, b.result);
      std::lock_guard<std::mutex> lock(st.mu);
      st.state[static_cast<size_t>(freeslot)] = BLOCK_QUEUED;
      st.seq[static_cast<size_t>(freeslot)] = next_read++;
      st.queue.push_back(freeslot);
      st.work.notify_one();
    }
    if (!ranges) {
      {
        // Everything read: wait for the last commit (or the first fault).
        std::unique_lock<std::mutex> lock(st.mu);
        st.space.wait(lock, [&] { return st.fault >= 0 || st.next_commit == next_read; });
        st.stop = true;
      }
      st.work.notify_all();
      for (std::thread &t : threads) t.join();
    }
    if (st.fault >= 0) ReportFault(op, path, &st.blocks[static_cast<size_t>(st.fault)], lines, max);
    for (ovlblock_t &b : st.blocks) {
      fns.freeresult(ctx, b.result);
      free(b.buf);
    }
  }
  ProgressStop();
  CloseStream(path, reader.stream);
  if (marker != nullptr) *marker = first_marker;
  return has_marker;
}
