// One reading pass over an overlap input (ovlinput.h: one file, or the pieces of a
// list read one after the other as if concatenated; FALCON lines or PAF records),
// shared by worker threads.
//
// The file is cut into blocks of whole lines (about a megabyte each). A regular
// file read as it is is cut by byte ranges: a block holds the lines that start in
// its range, and each worker reads its own with pread; the workers are the run's
// kept threads (workerpool.h), the calling thread among them. Any other input
// (compressed, or from a pipe) is read in order by the calling thread, which
// hands the blocks out to threads of the pass's own; when it decompresses, that
// counts as one of the threads. Workers scan blocks, each on its own, into per-block
// results, and commit them strictly in file order, one worker at a time. So
// whatever the number of threads, a pass sees its lines in file order where order
// matters, and the first faulty line in file order is the one reported: a malformed
// line, a line longer than kMaxOverlapLine, or a read identifier outside 0..max ends
// the process with status 1 and the same message as a single-threaded pass would
// give. A regular file that becomes shorter while it is read is an error too, never
// a short input.
//
// The pieces of a list are read one after the other with one thread; with more,
// several pieces are open at once and read side by side (each by one thread at a
// time, compressed ones so inflated side by side), their blocks still committed in
// list order, each piece's lines numbered from its first.
//
// Memory stays bounded: at most 2 blocks per thread (and their results) are held at
// once, and for a list 4 more per thread (at most 64) read ahead in later pieces;
// never in proportion to the file.
#ifndef OVSIFT_OVLPASS_H
#define OVSIFT_OVLPASS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ovlfile.h"
#include "ovlinput.h"
#include "paf.h"

// Bytes of input per block (lines are never cut: a block ends at a line end).
const size_t kPassBlockBytes = 1 << 20;

// A run of consecutive records of one query read, found by a pass that reads a
// regular file by byte ranges: where it starts in the file, its bytes (line feeds
// included) and its lines. A later pass over the same file may leave out the runs
// of reads that are removed by then (passopts_t::runs), unread.
struct linerun_t {
  uint64_t at;
  uint32_t bytes;
  uint32_t lines;
  int32_t qid;
};

// One block of whole lines and what the scan found in it.
struct ovlblock_t {
  char *buf;           // the block's memory
  size_t cap;
  char *data;          // the lines, within buf; data[len] is readable: a line feed or a zero
  size_t len;
  long long lines;     // lines in the block (set by the scan; not those of `gaps`)
  long long blanks;    // lines of white space only among them
  long long markers;   // end-of-file marker lines among them
  long long first_line;  // line number of its first line in the file (set for the commit)
  long long bad;       // 1-based line of the first fault within the block, 0 = none
  int badkind;         // PASS_MALFORMED, PASS_TOO_LONG or PASS_OUTSIDE
  const char *why;     // malformed line: the reason
  int64_t badid;       // read outside the table: its identifier
  bool has_marker;     // the block holds an end-of-file marker line
  std::string marker;  // text of the block's first marker line
  void *result;        // the pass's own results for this block
  // A block read by byte range: where its lines start in the file (else -1), and,
  // when the pass asks for them, the runs of its records (in file order).
  int64_t at;
  bool note_runs;
  std::vector<linerun_t> runs;
  // Runs left out unread: where each would stand in `buf`, and its lines (for line
  // numbers), in order.
  struct gap_t {
    size_t pos;
    long long lines;
  };
  std::vector<gap_t> gaps;
  long long gap_lines;  // their lines in all
  const ovlinput_t *input;  // what the pass reads
  const char *path;         // the piece the block comes from
  // PAF (set by the scan): records, self records, lines not made for reaching
  // neither end of their query, lines made; records naming a read that is not among
  // the input's names, set aside for the commit (`aside`: where they are in `data`,
  // and their lines within the block), with the first such name and its line.
  long long records, selfs, internal, made, unknown;
  std::string unknown_name;
  long long unknown_line;
  struct asiderecord_t {
    size_t at, len;
    long long n;
  };
  std::vector<asiderecord_t> aside;
  // Each record's reads with the lengths it gives them, query first, with its line
  // within the block: a read has one length in the whole input, checked in file order
  // by the commit. Records set aside join them there, once their reads are numbered.
  struct pafreads_t {
    int32_t qid, qlen, tid, tlen;
    long long n;
  };
  std::vector<pafreads_t> pafreads;
};

enum { PASS_OK = 0, PASS_MALFORMED, PASS_TOO_LONG, PASS_OUTSIDE };

// The pass's own work. `scan` runs on a worker thread for one block: it calls
// ScanBlockLines, which checks the lines and hands it every overlap line in order.
// `commit` runs in file order for blocks without a fault, one at a time, on whichever
// thread finds the block's turn come.
// `ctx` is the pass's own state; `result` holders are made once per block buffer and
// reused (cleared) for each block.
struct ovlpassfns_t {
  void (*opened)(void *ctx);  // optional: called once the input is open
  void *(*newresult)(void *ctx);
  void (*clearresult)(void *ctx, void *result);
  void (*scan)(void *ctx, ovlblock_t *block);
  void (*commit)(void *ctx, ovlblock_t *block);
  void (*freeresult)(void *ctx, void *result);
};

// How a pass runs.
struct passopts_t {
  int threads = 1;                      // workers, >= 1
  size_t blockbytes = kPassBlockBytes;  // bytes of input per block
  // A pass over one regular file read by byte ranges: the scan notes the runs of
  // records of each query read (ovlblock_t::runs).
  bool note_runs = false;
  // A pass over the file whose runs these are (in file order, as a pass that noted
  // them found them): the runs of the reads that gone(gonectx, qid) says are removed
  // are left out of the blocks, unread or squeezed out once read; their lines still
  // count in the numbers of the lines after them (BlockLineInFile). Only for passes
  // whose scan passes over every record whose query read is removed.
  const linerun_t *runs = nullptr;
  size_t nruns = 0;
  bool (*gone)(const void *gonectx, int32_t qid) = nullptr;
  const void *gonectx = nullptr;
};

// Runs are left out unread when they come to at least this many bytes together: a
// shorter stretch costs less to read (and squeeze out of the block) than a read of
// its own.
const uint64_t kLeastSkippedBytes = 8192;

// Notes a record of read `qid` at `text` (a whole line of `len` bytes within the
// block's data) for the block's runs; a last line without line feed is left out.
inline void NoteRun(ovlblock_t *block, int32_t qid, const char *text, size_t len) {
  if (!block->note_runs || block->at < 0 || text[len] != '\n') return;
  const uint64_t at = static_cast<uint64_t>(block->at) + static_cast<uint64_t>(text - block->data);
  const uint64_t bytes = len + 1;
  if (!block->runs.empty()) {
    linerun_t &r = block->runs.back();
    if (r.qid == qid && r.at + r.bytes == at && r.bytes + bytes <= UINT32_MAX) {
      r.bytes += static_cast<uint32_t>(bytes);
      r.lines++;
      return;
    }
  }
  if (bytes <= UINT32_MAX) block->runs.push_back({at, static_cast<uint32_t>(bytes), 1, qid});
}

// Most threads of an oversubscribed run (on a machine with fewer processors): each
// thread of a pass holds two blocks of kPassBlockBytes.
const int kMaxOversubscribedThreads = 256;

// The threads for `asked`: at least 1, and at most the processors the process may run
// on (UsableProcessors); with `oversubscribe`, the threads asked for even beyond those
// processors, up to kMaxOversubscribedThreads.
int PassThreads(int asked, bool oversubscribe = false);

// The line of the file that holds line `n` (from 1) of a block being committed:
// b->first_line + n - 1, and the lines of the runs left out unread before it
// (passopts_t::runs), which the block's own count of lines leaves out.
long long BlockLineInFile(const ovlblock_t *b, long long n);

// Runs one pass over `path` (plain or compressed, through the stream layer).
// `op` names the operation in messages. Returns whether the file holds an
// end-of-file marker line, and the text of the first one through `marker`.
bool RunOverlapPass(const char *op, const ovlinput_t &input, uint32_t max, const ovlpassfns_t &fns,
                    void *ctx, std::string *marker, const passopts_t &opts = passopts_t{});

// The same over one file of FALCON lines.
bool RunOverlapPass(const char *op, const char *path, uint32_t max, const ovlpassfns_t &fns,
                    void *ctx, std::string *marker, const passopts_t &opts = passopts_t{});

template <class Skip, class Fn>
void ScanBlockRecordsSkipping(ovlblock_t *block, uint32_t max, Skip skip, Fn fn);

// A block's next line from `p` (its line feed left out), with `p` moved past it: every
// scan of a block walks its lines so.
inline size_t NextBlockLine(const char *&p, const char *end, const char **line) {
  const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
  const char *stop = nl != nullptr ? nl : end;
  *line = p;
  p = stop + 1;
  return static_cast<size_t>(stop - *line);
}

// What a scan does with a block's next line (NextScanLine).
enum { SCAN_LINE = 0, SCAN_SKIPPED, SCAN_TOO_LONG };

// A block's next line for a scan, counted in *n (its line within the block, from 1):
// SCAN_SKIPPED when skip(line, len) passes it over, SCAN_TOO_LONG for a line longer
// than kMaxOverlapLine (the block's fault, set here), else SCAN_LINE.
template <class Skip>
inline int NextScanLine(ovlblock_t *block, const char *&p, const char *end, long long *n, Skip &skip,
                        const char **line, size_t *len) {
  *len = NextBlockLine(p, end, line);
  ++*n;
  if (skip(*line, *len)) return SCAN_SKIPPED;
  if (*len > kMaxOverlapLine) {
    block->bad = *n;
    block->badkind = PASS_TOO_LONG;
    return SCAN_TOO_LONG;
  }
  return SCAN_LINE;
}

// The PAF records of a block for ScanBlockRecordsSkipping, in batches: a batch of
// records is scanned first, asking ahead for the name table's memory of each target
// name (a read's name as a target turns up all over the file, so its slot is
// rarely in the cache), then its records are made into lines in order. minimap2
// writes the records of a query together: a query name is looked up once for its run.
template <class Skip, class Fn>
void ScanPafBlock(ovlblock_t *block, Skip skip, Fn fn) {
  struct scanned_t {
    pafrecord_t r;
    const char *text;
    size_t len;
    long long n;
    uint32_t hash;  // of the target name
  };
  constexpr int kBatch = 16;
  scanned_t batch[kBatch];
  const readnames_t &names = *block->input->names;
  const char *p = block->data;
  const char *end = block->data + block->len;
  long long n = 0, blanks = 0;
  const char *lastname = nullptr;  // the last query name, and its read
  size_t lastlen = 0;
  int32_t lastid = -1;
  bool fault = false;
  while (p < end && !fault) {
    int count = 0;
    while (count < kBatch && p < end) {
      const char *line;
      size_t len;
      const int what = NextScanLine(block, p, end, &n, skip, &line, &len);
      if (what == SCAN_SKIPPED) continue;
      if (what == SCAN_TOO_LONG) {
        fault = true;
        break;
      }
      scanned_t &s = batch[count];
      const char *why = nullptr;
      const int rc = ScanPafLine(line, len, &s.r, &why);
      if (rc == PAF_BLANK) {
        blanks++;
      } else if (rc == PAF_BAD) {
        block->bad = n;
        block->badkind = PASS_MALFORMED;
        block->why = why;
        fault = true;
        break;
      } else {
        s.text = line;
        s.len = len;
        s.n = n;
        s.hash = ReadNameHash(s.r.tname, s.r.tnamelen);
        ReadNamePrefetch(names, s.hash);
        count++;
      }
    }
    for (int i = 0; i < count; i++) ReadNamePrefetchText(names, batch[i].hash);
    // The records before a faulty line are taken: they come before it in the file.
    for (int i = 0; i < count; i++) {
      const scanned_t &s = batch[i];
      const pafrecord_t &r = s.r;
      block->records++;
      if (r.qnamelen != lastlen || !SameName(r.qname, lastname, lastlen)) {
        lastname = r.qname;
        lastlen = r.qnamelen;
        lastid = FindReadName(names, r.qname, r.qnamelen);
      }
      const int32_t qid = lastid;
      const int32_t tid = FindReadNameHashed(names, s.hash, r.tname, r.tnamelen);
      if (qid >= 0) NoteRun(block, qid, s.text, s.len);
      if (qid < 0 || tid < 0) {
        if (block->unknown++ == 0) {
          block->unknown_name = qid < 0 ? std::string(r.qname, r.qnamelen) : std::string(r.tname, r.tnamelen);
          block->unknown_line = s.n;
        }
        block->aside.push_back({static_cast<size_t>(s.text - block->data), s.len, s.n});
      } else {
        block->pafreads.push_back({qid, r.qlen, tid, r.tlen, s.n});
        paflines_t made;
        PafRecordToLines(r, qid, tid, block->input->endslack, &made);
        block->selfs += made.self;
        block->internal += made.internal;
        block->made += made.count;
        fn(made.line, made.count, s.text, s.len, s.n);
      }
    }
  }
  block->lines = n;
  block->blanks = blanks;
  block->markers = 0;
}

// Checks the lines of a block in order and calls fn(const ovlline_t &o, const char
// *line, size_t len, long long n) for every overlap line (n: its line within the
// block, from 1; blank and marker lines skipped); a PAF record gives the lines of its
// alignment (paf.h), in order, with the record's text. Stops at the first faulty
// line: a malformed line, one longer than kMaxOverlapLine, or one naming a read
// outside 0..max; the engine reports it when the block's turn comes.
template <class Fn>
void ScanBlockLines(ovlblock_t *block, uint32_t max, Fn fn) {
  ScanBlockRecordsSkipping(block, max, [](const char *, size_t) { return false; },
                           [&](const ovlline_t *lines, int count, const char *text, size_t len, long long n) {
                             for (int k = 0; k < count; k++) fn(lines[k], text, len, n);
                           });
}

// As ScanBlockLines, record by record: fn(const ovlline_t *lines, int count, const
// char *text, size_t len, long long n) for every line of FALCON overlap (count 1)
// and every PAF record (count 0 to 2). A line for which skip(text, len) is true
// is passed over unchecked (it still counts for line numbers): for passes over lines
// that an earlier pass of the run has already checked.
template <class Skip, class Fn>
void ScanBlockRecordsSkipping(ovlblock_t *block, uint32_t max, Skip skip, Fn fn) {
  if (block->input != nullptr && block->input->format == OVLFORMAT_PAF) {
    ScanPafBlock(block, skip, fn);
    return;
  }
  const char *p = block->data;
  const char *end = block->data + block->len;
  long long n = 0, blanks = 0, markers = 0;
  while (p < end) {
    const char *line;
    size_t len;
    const int what = NextScanLine(block, p, end, &n, skip, &line, &len);
    if (what == SCAN_SKIPPED) continue;
    if (what == SCAN_TOO_LONG) break;
    const char *why = nullptr;
    ovlline_t o;
    int rc = ScanOverlapLine(line, len, &o, &why);
    if (rc == OVL_OK) {
      if (o.qid < 0 || o.tid < 0 || static_cast<uint32_t>(o.qid) > max ||
          static_cast<uint32_t>(o.tid) > max) {
        block->bad = n;
        block->badkind = PASS_OUTSIDE;
        block->badid = (o.qid < 0 || static_cast<uint32_t>(o.qid) > max) ? o.qid : o.tid;
        break;
      }
      NoteRun(block, o.qid, line, len);
      fn(&o, 1, line, len, n);
    } else if (rc == OVL_BLANK) {
      blanks++;
    } else if (rc == OVL_MARKER) {
      markers++;
      if (!block->has_marker) {
        block->has_marker = true;
        block->marker.assign(line, len);
      }
    } else if (rc == OVL_BAD) {
      block->bad = n;
      block->badkind = PASS_MALFORMED;
      block->why = why;
      break;
    }
  }
  block->lines = n;
  block->blanks = blanks;
  block->markers = markers;
}

#endif
