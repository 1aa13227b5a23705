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

#include <unistd.h>

#include "general/progressline.h"
#include "general/streams.h"
#include "general/system.h"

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
  // Room for a block, a carried partial line of the longest accepted length, and
  // the terminator of a last line without line feed.
  b->cap = blockbytes + kMaxOverlapLine + 2;
  b->data = static_cast<char *>(malloc(b->cap));
  if (b->data == nullptr) OutOfMemory("a block of overlap lines");
  b->len = 0;
  b->result = nullptr;
}

void ResetBlock(ovlblock_t *b) {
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
  std::condition_variable work;   // a block is ready to scan, or the pass ends
  std::condition_variable done;   // a block was scanned
  std::vector<ovlblock_t> blocks;
  std::vector<int> state;         // per block: 0 free, 1 to scan, 2 scanning, 3 scanned
  std::vector<long long> seq;     // per block: its place in the file
  std::vector<int> queue;         // blocks to scan, in file order
  size_t qhead = 0;
  bool stop = false;
};

}  // namespace

int SetOverlapPassThreads(int n) {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 1) online = 1;
  if (n > online) n = static_cast<int>(online);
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
  if (nthreads <= 1) {
    ovlblock_t b;
    NewBlock(&b, blockbytes);
    b.result = fns.newresult(ctx);
    while (ReadBlock(&reader, &b)) {
      fns.clearresult(ctx, b.result);
      fns.scan(ctx, &b);
      if (!commit(&b)) ReportFault(op, path, &b, lines, max);
    }
    fns.freeresult(ctx, b.result);
    free(b.data);
  } else {
    passstate_t st;
    const int nblocks = 2 * nthreads;
    st.blocks.resize(static_cast<size_t>(nblocks));
    st.state.assign(static_cast<size_t>(nblocks), 0);
    st.seq.assign(static_cast<size_t>(nblocks), -1);
    for (ovlblock_t &b : st.blocks) {
      NewBlock(&b, blockbytes);
      b.result = fns.newresult(ctx);
    }
    auto worker = [&]() {
      std::unique_lock<std::mutex> lock(st.mu);
      for (;;) {
        st.work.wait(lock, [&] { return st.stop || st.qhead < st.queue.size(); });
        if (st.qhead >= st.queue.size()) return;  // stop, nothing left
        int i = st.queue[st.qhead++];
        st.state[static_cast<size_t>(i)] = 2;
        lock.unlock();
        fns.scan(ctx, &st.blocks[static_cast<size_t>(i)]);
        lock.lock();
        st.state[static_cast<size_t>(i)] = 3;
        st.done.notify_all();
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; t++) threads.emplace_back(worker);

    long long next_read = 0, next_commit = 0;
    bool more = true;
    const ovlblock_t *fault = nullptr;
    long long fault_before = 0;
    while (fault == nullptr) {
      // Read ahead into every free block.
      while (more) {
        int freeslot = -1;
        {
          std::lock_guard<std::mutex> lock(st.mu);
          for (int i = 0; i < nblocks; i++)
            if (st.state[static_cast<size_t>(i)] == 0) {
              freeslot = i;
              break;
            }
        }
        if (freeslot < 0) break;
        ovlblock_t &b = st.blocks[static_cast<size_t>(freeslot)];
        if (!ReadBlock(&reader, &b)) {
          more = false;
          break;
        }
        fns.clearresult(ctx, b.result);
        std::lock_guard<std::mutex> lock(st.mu);
        st.state[static_cast<size_t>(freeslot)] = 1;
        st.seq[static_cast<size_t>(freeslot)] = next_read++;
        st.queue.push_back(freeslot);
        st.work.notify_one();
      }
      if (next_commit == next_read) break;  // all read and committed
      // Commit the next block in file order once it is scanned.
      int slot = -1;
      {
        std::unique_lock<std::mutex> lock(st.mu);
        auto ready = [&]() {
          for (int i = 0; i < nblocks; i++)
            if (st.seq[static_cast<size_t>(i)] == next_commit && st.state[static_cast<size_t>(i)] == 3) {
              slot = i;
              return true;
            }
          return false;
        };
        st.done.wait(lock, ready);
        if (st.qhead == st.queue.size()) {
          st.queue.clear();
          st.qhead = 0;
        }
      }
      ovlblock_t &b = st.blocks[static_cast<size_t>(slot)];
      if (!commit(&b)) {
        fault = &b;
        fault_before = lines;
        break;
      }
      next_commit++;
      std::lock_guard<std::mutex> lock(st.mu);
      st.state[static_cast<size_t>(slot)] = 0;
      st.seq[static_cast<size_t>(slot)] = -1;
    }
    {
      std::lock_guard<std::mutex> lock(st.mu);
      st.stop = true;
      st.queue.clear();
      st.qhead = 0;
    }
    st.work.notify_all();
    for (std::thread &t : threads) t.join();
    if (fault != nullptr) ReportFault(op, path, fault, fault_before, max);
    for (ovlblock_t &b : st.blocks) {
      fns.freeresult(ctx, b.result);
      free(b.data);
    }
  }
  ProgressStop();
  CloseStream(path, reader.stream);
  if (marker != nullptr) *marker = first_marker;
  return has_marker;
}
