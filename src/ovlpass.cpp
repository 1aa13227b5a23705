#include "ovlpass.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "general/progressline.h"
#include "general/streams.h"
#include "general/system.h"
#include "gzipreader.h"
#include "workerpool.h"

namespace {

// Reads the blocks of one file: whole lines, the partial last line of each read
// carried over to the next block.
struct blockreader_t {
  FILE *stream;
  const char *op;
  const char *path;
  size_t blockbytes;
  std::vector<char> carry;  // start of a line not yet ended
  bool eof;
  // Damage in a gzip stream read in process waits until the blocks before it are
  // committed (GzipDeferFaults): a read that meets it ends the stream, `failed` set.
  bool deferred = false;
  bool failed = false;
};

// Makes `r` read ahead safely: damage that its stream meets (gzip read in process)
// waits for ReportWaitingFault, so that a fault in the blocks before it, found only
// when they are committed, is the one reported.
void DeferFaults(blockreader_t *r) {
  if (StreamDecompression(r->stream) != STREAM_IN_PROCESS) return;
  GzipDeferFaults(r->stream);
  r->deferred = true;
}

// Once every block before it is committed: the damage that ended the stream, if
// any, ends the process with its message.
void ReportWaitingFault(const blockreader_t &r) {
  if (r.failed) GzipReportFault(r.stream);
}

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
  b->at = -1;
  b->note_runs = false;
  b->gap_lines = 0;
}

void ResetBlock(ovlblock_t *b) {
  b->data = b->buf;
  b->len = 0;
  b->lines = 0;
  b->blanks = 0;
  b->markers = 0;
  b->bad = 0;
  b->badkind = PASS_OK;
  b->why = nullptr;
  b->badid = 0;
  b->has_marker = false;
  b->marker.clear();
  b->records = b->selfs = b->internal = b->made = b->unknown = 0;
  b->unknown_name.clear();
  b->unknown_line = 0;
  b->aside.clear();
  b->pafreads.clear();
  b->at = -1;
  b->runs.clear();
  b->gaps.clear();
  b->gap_lines = 0;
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
      if (ferror(r->stream) && r->deferred) {
        r->failed = true;
        r->eof = true;
        return false;  // what was read since the last line end is dropped
      }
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
  const passopts_t *opts;  // the runs to leave out, if any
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

// The stretches of the range [lo, hi) to leave out: runs of removed reads that lie
// whole in the range, those that touch merged. A stretch of kLeastSkippedBytes or
// more is not read; a shorter one is read with the text around it (a read of its own
// costs more than its bytes) and squeezed out of the block after.
struct skip_t {
  uint64_t at, end;
  long long lines;
  bool Read() const { return end - at < kLeastSkippedBytes; }
};
// What one reader of ranges keeps from range to range: the stretches left out, and
// room for the gaps of a block being squeezed.
struct rangescratch_t {
  std::vector<skip_t> skips;
  std::vector<ovlblock_t::gap_t> gaps;
};
void RangeSkips(const rangereader_t &r, uint64_t lo, uint64_t hi, std::vector<skip_t> *skips) {
  skips->clear();
  const passopts_t *o = r.opts;
  if (o == nullptr || o->runs == nullptr || o->gone == nullptr) return;
  const linerun_t *end = o->runs + o->nruns;
  const linerun_t *run = std::lower_bound(o->runs, end, lo, [](const linerun_t &x, uint64_t at) { return x.at < at; });
  for (; run != end && run->at < hi; run++) {
    if (run->at + run->bytes > hi || !o->gone(o->gonectx, run->qid)) continue;
    if (!skips->empty() && skips->back().end == run->at) {
      skips->back().end += run->bytes;
      skips->back().lines += run->lines;
    } else {
      skips->push_back({run->at, run->at + run->bytes, run->lines});
    }
  }
}

// Takes the stretches that were read out of the block's text [start, *end) of
// b->buf, which holds the file's bytes from `from` on, less the stretches not read:
// the text after each moves up to close it, and a gap stands in its place. The gaps
// are made again in file order, those of the stretches not read moved up with the
// text around them.
void SqueezeStretches(ovlblock_t *b, rangescratch_t *x, uint64_t from, size_t start, size_t *end) {
  uint64_t unread = 0;  // bytes of the stretches not read so far
  size_t rd = start, wr = start, removed = 0;
  x->gaps.clear();
  for (const skip_t &s : x->skips) {
    // Where the stretch stands in the block as read (or would stand, not read).
    const size_t at = static_cast<size_t>(s.at - from - unread);
    const size_t bytes = static_cast<size_t>(s.end - s.at);
    if (!s.Read()) {
      x->gaps.push_back({at - removed, s.lines});
      unread += bytes;
      continue;
    }
    memmove(b->buf + wr, b->buf + rd, at - rd);
    wr += at - rd;
    x->gaps.push_back({wr, s.lines});
    b->gap_lines += s.lines;
    rd = at + bytes;
    removed += bytes;
  }
  memmove(b->buf + wr, b->buf + rd, *end - rd);
  *end -= removed;
  b->gaps.swap(x->gaps);
}

// Reads the lines of range k into `b`, but for the stretches that RangeSkips leaves
// out: the text read is laid end to end in the block, each stretch left out noted
// where it would stand (ovlblock_t::gaps). Every stretch lies whole in the range and
// starts and ends at line starts, so the lines of the range stay whole.
void ReadRange(const rangereader_t &r, uint64_t k, ovlblock_t *b, rangescratch_t *x) {
  ResetBlock(b);
  const uint64_t lo = k * r.rangebytes;
  const uint64_t hi = std::min(r.size, lo + r.rangebytes);  // range: [lo, hi)
  const uint64_t from = lo > 0 ? lo - 1 : 0;
  const uint64_t limit = std::min(r.size, hi + kMaxOverlapLine + 1);
  RangeSkips(r, lo, hi, &x->skips);
  // The text before each stretch not read; `cur` the file offset of what comes next,
  // at `pos` in the block.
  size_t pos = 0;
  uint64_t cur = from;
  bool squeeze = false;
  for (const skip_t &s : x->skips) {
    if (s.Read()) {
      squeeze = true;
      continue;
    }
    PreadFully(r, b->buf + pos, static_cast<size_t>(s.at - cur), cur);
    pos += static_cast<size_t>(s.at - cur);
    b->gaps.push_back({pos, s.lines});
    b->gap_lines += s.lines;
    cur = s.end;
  }
  const char *text = b->buf;
  // The first line start at or after lo, in the `got` bytes read.
  auto first_start = [&](size_t got) -> size_t {
    if (lo == 0) return 0;
    const char *nl = static_cast<const char *>(memchr(text, '\n', got));
    return nl != nullptr ? static_cast<size_t>(nl - text) + 1 : got;
  };
  size_t start, end;
  const char *nl = nullptr;
  if (cur < hi) {
    // The rest of the range, a little past it first; more, up to the limit, only for
    // a long last line. The range's last byte stands at `last` in the block.
    uint64_t to = std::min(limit, hi + kRangeLookAhead);
    PreadFully(r, b->buf + pos, static_cast<size_t>(to - cur), cur);
    const size_t last = pos + static_cast<size_t>(hi - 1 - cur);
    while (to < limit && memchr(b->buf + last, '\n', static_cast<size_t>(to - (hi - 1))) == nullptr) {
      const uint64_t more = std::min(limit, to + kRangeLookAhead * 8);
      PreadFully(r, b->buf + pos + (to - cur), static_cast<size_t>(more - to), to);
      to = more;
    }
    const size_t got = pos + static_cast<size_t>(to - cur);
    start = first_start(got);
    if (start > last) {  // no line starts in the range
      b->data = b->buf + got;
      b->len = 0;
      b->data[0] = '\0';
      return;
    }
    // End after the line feed of the line holding the range's last byte.
    nl = static_cast<const char *>(memchr(text + last, '\n', got - last));
    end = nl != nullptr ? static_cast<size_t>(nl - text) + 1 : got;  // else the file's end, or a line too long
  } else {
    // The range ends with a stretch left out: its lines end there.
    start = first_start(pos);
    end = pos;
  }
  if (squeeze) SqueezeStretches(b, x, from, start, &end);
  if (b->gaps.empty()) b->at = static_cast<int64_t>(from + start);
  b->data = b->buf + start;
  b->len = end - start;
  if (nl == nullptr) b->data[b->len] = '\0';
}

// The line of the file that holds line `n` of block `b` (from 1), the block's first
// line being line `first` of the file: the lines of the stretches left out before
// it count too.
long long FileLineOf(const ovlblock_t *b, long long first, long long n) {
  long long skipped = 0;
  if (!b->gaps.empty()) {
    // Where line n starts in the block.
    const char *p = b->data;
    const char *end = b->data + b->len;
    for (long long i = 1; i < n && p < end; i++) {
      const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
      p = nl != nullptr ? nl + 1 : end;
    }
    const size_t at = static_cast<size_t>(p - b->buf);
    for (const ovlblock_t::gap_t &g : b->gaps)
      if (g.pos <= at) skipped += g.lines;
  }
  return first + n - 1 + skipped;
}

[[noreturn]] void ReportFault(const char *op, const char *path, const ovlblock_t *b,
                              long long before, uint32_t max) {
  const long long lineno = FileLineOf(b, before + 1, b->bad);
  switch (b->badkind) {
    case PASS_TOO_LONG:
      LineTooLong(op, path, lineno, kMaxOverlapLine);
    case PASS_OUTSIDE:
      ReadOutsideTable(op, path, lineno, b->badid, max);
    default:
      MalformedOverlapLine(op, path, lineno, b->why);
  }
}

// What both engines share: the pass's own work, and the commit of scanned blocks in
// file order (line numbers, the first end-of-file marker, the status line).
struct passrun_t {
  const char *op;
  const char *path;  // the piece being read
  const ovlinput_t *input;
  uint32_t max;
  const ovlpassfns_t *fns;
  void *ctx;
  FILE *stream;
  long long lines = 0;  // lines of the blocks committed so far
  bool has_marker = false;
  std::string first_marker;
  bool stream_progress = true;  // the status line follows `stream` (else the caller draws it)

  // Commits one scanned block; false for a block that holds a fault (the pass ends),
  // found by the scan or by the commit (a fault that only file order shows).
  bool Commit(ovlblock_t *b) {
    if (b->bad != 0) return false;
    if (b->has_marker && !has_marker) {
      has_marker = true;
      first_marker = b->marker;
    }
    b->first_line = lines + 1;
    fns->commit(ctx, b);
    if (b->bad != 0) return false;
    lines += b->lines + b->gap_lines;
    if (g_progress_on && stream_progress) {
      uint64_t done, total;
      StreamRawProgress(stream, &done, &total);
      ProgressUpdate(done, static_cast<uint64_t>(lines));
    }
    return true;
  }
  [[noreturn]] void Fault(const ovlblock_t *b) { ReportFault(op, path, b, lines, max); }
  void Scan(ovlblock_t *b) { fns->scan(ctx, b); }
  // A block just read, before its scan: where it comes from, and a clear result.
  void Prepare(ovlblock_t *b) {
    b->input = input;
    b->path = path;
    fns->clearresult(ctx, b->result);
  }
};

// The blocks of a pass, each with its result holder.
struct blockset_t {
  std::vector<ovlblock_t> blocks;
  blockset_t(const passrun_t &p, int n, size_t blockbytes) : blocks(static_cast<size_t>(n)), run(p) {
    for (ovlblock_t &b : blocks) {
      NewBlock(&b, blockbytes);
      b.result = p.fns->newresult(p.ctx);
    }
  }
  ~blockset_t() {
    for (ovlblock_t &b : blocks) {
      run.fns->freeresult(run.ctx, b.result);
      free(b.buf);
    }
  }
  const passrun_t &run;
};

// The states of a block in a pass with worker threads.
enum { BLOCK_FREE = 0, BLOCK_QUEUED, BLOCK_SCANNING, BLOCK_SCANNED, BLOCK_COMMITTING };

// Blocks and their state, shared by the threads of a pass. Workers scan blocks in any
// order and commit them in file order, one at a time: whoever finds the next block
// scanned and no commit under way commits it, then looks for the one after.
struct passstate_t {
  std::mutex mu;
  std::condition_variable work;   // a block to scan or to commit, or the pass ends
  std::condition_variable space;  // a block is free again, or the pass ends
  std::vector<int> state;         // per block: one of the states above
  std::vector<long long> seq;     // per block: its place in the file
  long long next_commit = 0;      // place of the next block to commit
  bool committing = false;        // a worker is committing (one at a time, in order)
  int fault = -1;                 // the block whose commit found the first fault
  bool stop = false;

  explicit passstate_t(int nblocks)
      : state(static_cast<size_t>(nblocks), BLOCK_FREE), seq(static_cast<size_t>(nblocks), -1) {}

  // The block whose turn to be committed has come, if it is scanned and no commit is
  // under way; -1 otherwise (the lock held).
  int Committable() const {
    if (committing || fault >= 0) return -1;
    for (size_t i = 0; i < state.size(); i++)
      if (seq[i] == next_commit && state[i] == BLOCK_SCANNED) return static_cast<int>(i);
    return -1;
  }

  // Commits block i (the lock held on entry and on return, released meanwhile).
  // Returns whether the commit went through.
  bool CommitLocked(std::unique_lock<std::mutex> &lock, passrun_t &run, ovlblock_t *b, int i) {
    committing = true;
    state[static_cast<size_t>(i)] = BLOCK_COMMITTING;
    lock.unlock();
    const bool ok = run.Commit(b);
    lock.lock();
    committing = false;
    if (ok) {
      next_commit++;
      state[static_cast<size_t>(i)] = BLOCK_FREE;
      seq[static_cast<size_t>(i)] = -1;
    } else {
      fault = i;
      stop = true;
      work.notify_all();
    }
    space.notify_one();
    return ok;
  }
};

// A regular file read as it is: each worker reads its own byte ranges with pread, the
// workers being the run's kept threads, the calling thread among them. The pass ends
// when the last range is committed, or at the first fault.
void RunRangePass(passrun_t &run, int fd, int threads, const passopts_t &opts) {
  const size_t blockbytes = opts.blockbytes;
  rangereader_t reader = {fd, 0, blockbytes, run.op, run.path, &opts};
  struct stat info;
  if (fstat(fd, &info) != 0) {
    fprintf(stderr, "%s/FATAL error: unable to read file >%s< (%s)\n", run.op, run.path, strerror(errno));
    ExitProcess(1);
  }
  reader.size = static_cast<uint64_t>(info.st_size);
  const long long nranges = static_cast<long long>(RangeCount(reader));
  // pread leaves the file's offset where it is: the status line counts the ranges
  // committed.
  run.stream_progress = false;
  auto progress = [&](long long committed) {
    if (g_progress_on)
      ProgressUpdate(std::min(reader.size, static_cast<uint64_t>(committed) * blockbytes),
                     static_cast<uint64_t>(run.lines));
  };
  if (threads <= 1) {
    blockset_t set(run, 1, blockbytes);
    ovlblock_t &b = set.blocks[0];
    b.note_runs = opts.note_runs;
    rangescratch_t scratch;
    for (long long k = 0; k < nranges; k++) {
      ReadRange(reader, static_cast<uint64_t>(k), &b, &scratch);
      run.Prepare(&b);
      run.Scan(&b);
      if (!run.Commit(&b)) run.Fault(&b);
      progress(k + 1);
    }
    return;
  }
  const int nblocks = 2 * threads;
  blockset_t set(run, nblocks, blockbytes);
  for (ovlblock_t &b : set.blocks) b.note_runs = opts.note_runs;
  passstate_t st(nblocks);
  long long next_range = 0;
  if (nranges == 0) st.stop = true;  // an empty file
  auto worker = [&]() {
    rangescratch_t scratch;
    std::unique_lock<std::mutex> lock(st.mu);
    for (;;) {
      int i = st.Committable();
      if (i >= 0) {
        if (st.CommitLocked(lock, run, &set.blocks[static_cast<size_t>(i)], i)) {
          progress(st.next_commit);
          if (st.next_commit == nranges) {
            st.stop = true;  // the last range committed
            st.work.notify_all();
          } else {
            st.work.notify_one();  // a block to read a range into
          }
        }
        continue;
      }
      if (st.stop) return;
      if (next_range < nranges) {
        // Claim the next range into a free block, if one is free.
        for (i = 0; i < nblocks && st.state[static_cast<size_t>(i)] != BLOCK_FREE; i++) {
        }
        if (i < nblocks) {
          const long long k = next_range++;
          st.state[static_cast<size_t>(i)] = BLOCK_SCANNING;
          st.seq[static_cast<size_t>(i)] = k;
          lock.unlock();
          ovlblock_t &b = set.blocks[static_cast<size_t>(i)];
          ReadRange(reader, static_cast<uint64_t>(k), &b, &scratch);
          run.Prepare(&b);
          run.Scan(&b);
          lock.lock();
          st.state[static_cast<size_t>(i)] = BLOCK_SCANNED;
          continue;
        }
      }
      st.work.wait(lock);
    }
  };
  RunOnWorkers(threads, [](void *w, int) { (*static_cast<decltype(worker) *>(w))(); }, &worker);
  if (st.fault >= 0) run.Fault(&set.blocks[static_cast<size_t>(st.fault)]);
}

// Any other input (compressed, or from a pipe): the calling thread reads it in order
// and hands the blocks to worker threads of the pass's own (a stream's reader cannot
// wait its turn on the kept threads). Decompression (a program, or the calling thread
// itself) takes one processor of the N: one worker fewer, and at least one beside it.
void RunStreamPass(passrun_t &run, int threads, size_t blockbytes) {
  blockreader_t reader = {run.stream, run.op, run.path, blockbytes, {}, false};
  DeferFaults(&reader);
  const streamdecomp_t decomp = StreamDecompression(run.stream);
  const bool decompressing = decomp != STREAM_NOT_COMPRESSED;
  if (threads <= 1 && !decompressing) {
    blockset_t set(run, 1, blockbytes);
    ovlblock_t &b = set.blocks[0];
    while (ReadBlock(&reader, &b)) {
      run.Prepare(&b);
      run.Scan(&b);
      if (!run.Commit(&b)) run.Fault(&b);
    }
    ReportWaitingFault(reader);
    return;
  }
  const int workers = decompressing ? std::max(1, threads - 1) : threads;
  // A reader that decompresses in process is one of the N: when every block is taken,
  // it scans a queued one rather than wait for a free one.
  const bool reader_scans = decomp == STREAM_IN_PROCESS;
  const int nblocks = 2 * (workers + (reader_scans ? 1 : 0));
  blockset_t set(run, nblocks, blockbytes);
  passstate_t st(nblocks);
  std::vector<int> queue;  // blocks to scan, in file order
  size_t qhead = 0;
  // The next queued block, taken for scanning (the lock held); -1 when none.
  auto take_queued = [&]() {
    if (qhead >= queue.size()) return -1;
    const int i = queue[qhead++];
    if (qhead == queue.size()) {
      queue.clear();
      qhead = 0;
    }
    st.state[static_cast<size_t>(i)] = BLOCK_SCANNING;
    return i;
  };
  auto worker = [&]() {
    std::unique_lock<std::mutex> lock(st.mu);
    for (;;) {
      int i = st.Committable();
      if (i >= 0) {
        st.CommitLocked(lock, run, &set.blocks[static_cast<size_t>(i)], i);
        continue;
      }
      if (st.stop) return;
      if ((i = take_queued()) >= 0) {
        lock.unlock();
        run.Scan(&set.blocks[static_cast<size_t>(i)]);
        lock.lock();
        st.state[static_cast<size_t>(i)] = BLOCK_SCANNED;
        continue;
      }
      st.work.wait(lock);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < workers; t++) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error &) {
      // No memory for the thread's stack (a limit on the address space, say).
      OutOfMemory("a thread of the reading pass");
    }
  }
  long long next_read = 0;
  for (;;) {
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
      run.Scan(&set.blocks[static_cast<size_t>(scanslot)]);
      std::lock_guard<std::mutex> lock(st.mu);
      st.state[static_cast<size_t>(scanslot)] = BLOCK_SCANNED;
      st.work.notify_one();  // for the commit
      continue;
    }
    ovlblock_t &b = set.blocks[static_cast<size_t>(freeslot)];
    if (!ReadBlock(&reader, &b)) break;
    run.Prepare(&b);
    std::lock_guard<std::mutex> lock(st.mu);
    st.state[static_cast<size_t>(freeslot)] = BLOCK_QUEUED;
    st.seq[static_cast<size_t>(freeslot)] = next_read++;
    queue.push_back(freeslot);
    st.work.notify_one();
  }
  {
    // Everything read: wait for the last commit (or the first fault).
    std::unique_lock<std::mutex> lock(st.mu);
    st.space.wait(lock, [&] { return st.fault >= 0 || st.next_commit == next_read; });
    st.stop = true;
  }
  st.work.notify_all();
  for (std::thread &t : pool) t.join();
  if (st.fault >= 0) run.Fault(&set.blocks[static_cast<size_t>(st.fault)]);
  ReportWaitingFault(reader);
}

// The pieces of a list read side by side (two threads or more). Up to kPiecesOpen
// pieces are open at once; any thread reads (so inflates, when the piece is
// compressed) a block of any open piece that no other thread is reading, scans any
// block read, or commits the next block in order: the pieces one after the other,
// each piece's blocks in order, so that the pass sees them as if concatenated. The
// piece whose turn it is may take any free block; the pieces after it share a
// budget of read-ahead blocks, so memory stays bounded and the piece whose turn it
// is never waits for blocks that later ones hold. A piece's stream is closed (a
// decompressing program's exit status checked) once its turn has come and its last
// block is committed, as when the pieces are read one after the other.
const int kPiecesOpen = 16;           // pieces open at once, at most
const int kReadAheadPerThread = 4;    // blocks of read-ahead per thread,
const int kReadAheadMost = 64;        // and at most

struct piecestate_t {
  passrun_t run;
  blockreader_t reader = {nullptr, nullptr, nullptr, 0, {}, false};
  bool reading = false;      // a thread is reading it
  bool eof = false;          // its last block is read
  long long nread = 0;       // blocks read
  long long ncommitted = 0;  // blocks committed
  uint64_t rawbase = 0;      // stored bytes of the pieces before it (status line)
};

// The states of a block in the pieces engine.
enum { PIECEBLOCK_FREE = 0, PIECEBLOCK_READING, PIECEBLOCK_QUEUED, PIECEBLOCK_SCANNING,
       PIECEBLOCK_SCANNED, PIECEBLOCK_COMMITTING };

void RunPiecesPass(const passrun_t &proto, const ovlinput_t &input, int threads, size_t blockbytes,
                   bool *has_marker, std::string *first_marker) {
  const size_t npieces = input.pieces.size();
  std::vector<piecestate_t> pieces(npieces);
  // Only regular files are opened before their turn: opening a pipe waits for its
  // writer, which may wait for the pieces before it.
  std::vector<bool> regular(npieces, false);
  uint64_t rawtotal = 0;
  for (size_t k = 0; k < npieces; k++) {
    piecestate_t &p = pieces[k];
    p.run = proto;
    p.run.path = input.pieces[k].c_str();
    p.run.stream = nullptr;
    p.run.stream_progress = false;
    p.rawbase = rawtotal;
    struct stat info;
    regular[k] = stat(p.run.path, &info) == 0 && S_ISREG(info.st_mode);
    if (regular[k]) rawtotal += static_cast<uint64_t>(info.st_size);
  }
  auto open_piece = [&](size_t k) {
    piecestate_t &p = pieces[k];
    p.run.stream = GetStreamIn(p.run.path);
    p.reader = {p.run.stream, p.run.op, p.run.path, blockbytes, {}, false};
    DeferFaults(&p.reader);
  };
  open_piece(0);
  if (proto.fns->opened != nullptr) proto.fns->opened(proto.ctx);
  ProgressStart(proto.op, rawtotal);

  const size_t window = static_cast<size_t>(std::min(threads, kPiecesOpen));
  const int ahead = std::min(kReadAheadPerThread * threads, kReadAheadMost);
  const int nblocks = 2 * threads + ahead;
  blockset_t set(proto, nblocks, blockbytes);
  std::vector<int> state(static_cast<size_t>(nblocks), PIECEBLOCK_FREE);
  std::vector<size_t> owner(static_cast<size_t>(nblocks), 0);  // the piece of the block
  std::vector<long long> seq(static_cast<size_t>(nblocks), -1);  // its place in the piece
  std::vector<uint64_t> raw(static_cast<size_t>(nblocks), 0);    // stored bytes read at its end
  std::mutex mu;
  std::condition_variable cv;
  size_t cur = 0;        // the piece whose blocks are committed
  size_t next_open = 1;  // the next piece to open
  long long lines_done = 0;  // lines of the pieces before `cur`
  bool committing = false, stop = false;
  int fault = -1;

  // Moves past the pieces read and committed whole, closing them (the lock held).
  auto advance = [&]() {
    while (cur < npieces && pieces[cur].eof && pieces[cur].ncommitted == pieces[cur].nread) {
      ReportWaitingFault(pieces[cur].reader);
      CloseStream(pieces[cur].run.path, pieces[cur].run.stream);
      pieces[cur].run.stream = nullptr;
      lines_done += pieces[cur].run.lines;
      cur++;
    }
    if (cur == npieces) stop = true;
  };
  auto find = [&](int want, auto pred) {
    int best = -1;
    for (int i = 0; i < nblocks; i++) {
      const size_t u = static_cast<size_t>(i);
      if (state[u] != want || !pred(u)) continue;
      if (best < 0 || owner[u] < owner[static_cast<size_t>(best)] ||
          (owner[u] == owner[static_cast<size_t>(best)] && seq[u] < seq[static_cast<size_t>(best)]))
        best = i;
    }
    return best;
  };
  auto held_ahead = [&]() {
    int n = 0;
    for (int i = 0; i < nblocks; i++)
      if (state[static_cast<size_t>(i)] != PIECEBLOCK_FREE && owner[static_cast<size_t>(i)] > cur) n++;
    return n;
  };
  // Reads the next block of piece k into block i (the lock held on entry and on return).
  auto read_into = [&](std::unique_lock<std::mutex> &lock, size_t k, int i) {
    piecestate_t &p = pieces[k];
    const size_t u = static_cast<size_t>(i);
    p.reading = true;
    state[u] = PIECEBLOCK_READING;
    owner[u] = k;
    lock.unlock();
    ovlblock_t &b = set.blocks[u];
    const bool got = ReadBlock(&p.reader, &b);
    if (got) p.run.Prepare(&b);
    lock.lock();
    p.reading = false;
    if (got) {
      state[u] = PIECEBLOCK_QUEUED;
      seq[u] = p.nread++;
      if (g_progress_on) {
        uint64_t done, total;
        StreamRawProgress(p.run.stream, &done, &total);
        raw[u] = done;
      }
    } else {
      state[u] = PIECEBLOCK_FREE;
      p.eof = true;
      if (!committing) advance();
    }
  };
  auto any_free = [&](int *slot) {
    *slot = find(PIECEBLOCK_FREE, [](size_t) { return true; });
    return *slot >= 0;
  };

  auto worker = [&]() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      if (stop) return;
      int i;
      // The next block of the piece whose turn it is, when it is scanned.
      if (!committing &&
          (i = find(PIECEBLOCK_SCANNED, [&](size_t u) { return owner[u] == cur && seq[u] == pieces[cur].ncommitted; })) >= 0) {
        const size_t u = static_cast<size_t>(i);
        piecestate_t &p = pieces[cur];
        committing = true;
        state[u] = PIECEBLOCK_COMMITTING;
        lock.unlock();
        const bool ok = p.run.Commit(&set.blocks[u]);
        lock.lock();
        committing = false;
        if (!ok) {
          fault = i;
          stop = true;
        } else {
          p.ncommitted++;
          state[u] = PIECEBLOCK_FREE;
          if (g_progress_on) ProgressUpdate(p.rawbase + raw[u], static_cast<uint64_t>(lines_done + p.run.lines));
          advance();
        }
        cv.notify_all();
        continue;
      }
      // Reading the piece whose turn it is comes first: nothing waits for later ones.
      if (cur < next_open && !pieces[cur].reading && !pieces[cur].eof && any_free(&i)) {
        read_into(lock, cur, i);
        cv.notify_all();
        continue;
      }
      if ((i = find(PIECEBLOCK_QUEUED, [](size_t) { return true; })) >= 0) {
        const size_t u = static_cast<size_t>(i);
        state[u] = PIECEBLOCK_SCANNING;
        lock.unlock();
        proto.fns->scan(proto.ctx, &set.blocks[u]);
        lock.lock();
        state[u] = PIECEBLOCK_SCANNED;
        cv.notify_all();
        continue;
      }
      // Read ahead in a later piece, within the budget.
      size_t k = cur + 1;
      while (k < next_open && (pieces[k].reading || pieces[k].eof)) k++;
      if (k < next_open && held_ahead() < ahead && any_free(&i)) {
        read_into(lock, k, i);
        cv.notify_all();
        continue;
      }
      if (next_open < npieces && next_open < cur + window && (next_open == cur || regular[next_open])) {
        open_piece(next_open++);
        continue;
      }
      cv.wait(lock);
    }
  };
  RunOnWorkers(threads, [](void *w, int) { (*static_cast<decltype(worker) *>(w))(); }, &worker);
  ProgressStop();
  if (fault >= 0) {
    // The fault is the piece's whose turn it was: the pieces read ahead are not
    // looked at for damage as the process ends.
    for (size_t k = cur + 1; k < next_open; k++)
      if (pieces[k].run.stream != nullptr) GzipLeaveAtExit(pieces[k].run.stream);
    pieces[owner[static_cast<size_t>(fault)]].run.Fault(&set.blocks[static_cast<size_t>(fault)]);
  }
  for (piecestate_t &p : pieces) {
    if (p.run.has_marker && !*has_marker) {
      *has_marker = true;
      *first_marker = p.run.first_marker;
    }
  }
}

}  // namespace

long long BlockLineInFile(const ovlblock_t *b, long long n) { return FileLineOf(b, b->first_line, n); }

int PassThreads(int asked, bool oversubscribe) {
  const int usable = UsableProcessors();
  asked = std::min(asked, oversubscribe ? std::max(usable, kMaxOversubscribedThreads) : usable);
  return asked < 1 ? 1 : asked;
}

bool RunOverlapPass(const char *op, const ovlinput_t &input, uint32_t max, const ovlpassfns_t &fns,
                    void *ctx, std::string *marker, const passopts_t &opts) {
  const int threads = opts.threads < 1 ? 1 : opts.threads;
  bool has_marker = false;
  std::string first_marker;
  // The pieces one after the other, each read as one file is (its lines numbered
  // from its first); the pass's own work sees them as one text. With threads to
  // spare, several pieces are read side by side.
  if (threads >= 2 && input.pieces.size() > 1) {
    passrun_t proto;
    proto.op = op;
    proto.path = input.pieces[0].c_str();
    proto.input = &input;
    proto.max = max;
    proto.fns = &fns;
    proto.ctx = ctx;
    proto.stream = nullptr;
    RunPiecesPass(proto, input, threads, opts.blockbytes, &has_marker, &first_marker);
    if (marker != nullptr) *marker = first_marker;
    return has_marker;
  }
  for (size_t k = 0; k < input.pieces.size(); k++) {
    passrun_t run;
    run.op = op;
    run.path = input.pieces[k].c_str();
    run.input = &input;
    run.max = max;
    run.fns = &fns;
    run.ctx = ctx;
    run.stream = GetStreamIn(run.path);
    if (k == 0 && fns.opened != nullptr) fns.opened(ctx);
    uint64_t rawdone, rawtotal;
    StreamRawProgress(run.stream, &rawdone, &rawtotal);
    ProgressStart(op, rawtotal);
    const int fd = StreamPlainFd(run.stream);
    // Runs are noted and left out in one file's offsets only.
    passopts_t piece = opts;
    if (input.pieces.size() > 1) {
      piece.note_runs = false;
      piece.runs = nullptr;
    }
    if (fd >= 0)
      RunRangePass(run, fd, threads, piece);
    else
      RunStreamPass(run, threads, opts.blockbytes);
    ProgressStop();
    CloseStream(run.path, run.stream);
    if (run.has_marker && !has_marker) {
      has_marker = true;
      first_marker = run.first_marker;
    }
  }
  if (marker != nullptr) *marker = first_marker;
  return has_marker;
}

bool RunOverlapPass(const char *op, const char *path, uint32_t max, const ovlpassfns_t &fns,
                    void *ctx, std::string *marker, const passopts_t &opts) {
  return RunOverlapPass(op, FalconFile(path), max, fns, ctx, marker, opts);
}
