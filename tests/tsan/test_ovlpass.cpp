// Reading passes shared by threads: whatever the number of threads and the size of
// the blocks, a pass sees the lines in file order with their line numbers, and the
// loads and dumps built on it give what one thread gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "contained.h"
#include "explain.h"
#include "gzipreader.h"
#include "overlap_reader.h"
#include "overlap_writer.h"
#include "ovlpass.h"
#include "readtable.h"
#include "reciprocity.h"
#include "redundant.h"
#include "wings.h"
#include "workerpool.h"
#include "../unit/test_files.h"

namespace {

struct TempFile {
  std::string path;
  explicit TempFile(const std::string &text) {
    char name[] = "/tmp/ovsift_pass_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    path = name;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) abort();
    close(fd);
  }
  ~TempFile() { unlink(path.c_str()); }
};

// A pass that records (line number, query, target) of every overlap line.
struct recorder_t {
  std::vector<std::pair<long long, int>> seen;  // (line, query id)
};
struct recblock_t {
  std::vector<std::pair<long long, int>> rows;  // (line within the block, query id)
};
void *RecNew(void *) { return new recblock_t; }
void RecClear(void *, void *r) { static_cast<recblock_t *>(r)->rows.clear(); }
void RecFree(void *, void *r) { delete static_cast<recblock_t *>(r); }
void RecScan(void *, ovlblock_t *b) {
  recblock_t *res = static_cast<recblock_t *>(b->result);
  ScanBlockLines(b, 1000, [&](const ovlline_t &o, const char *, size_t, long long n) {
    res->rows.push_back({n, o.qid});
  });
}
void RecCommit(void *c, ovlblock_t *b) {
  recorder_t *rec = static_cast<recorder_t *>(c);
  for (const auto &r : static_cast<recblock_t *>(b->result)->rows)
    rec->seen.push_back({BlockLineInFile(b, r.first), r.second});
}
const ovlpassfns_t kRecorder = {nullptr, RecNew, RecClear, RecScan, RecCommit, RecFree};

std::string Line(int q, int t, int qs, int qe, int ql, double idt = 99.0,
                 const char *type = "overlap") {
  char buf[160];
  snprintf(buf, sizeof buf, "%d %d -100 %.2f 0 %d %d %d 0 0 %d %d %s", q, t, idt, qs, qe, ql,
           qe - qs, ql, type);
  return buf;
}

TEST(OverlapPass, SeesEveryLineInOrderWithItsNumberForAnyThreadsAndBlocks) {
  // Blank lines, markers, a last line without line feed.
  std::string text;
  std::vector<std::pair<long long, int>> expected;
  long long lineno = 0;
  for (int i = 0; i < 300; i++) {
    lineno++;
    if (i % 17 == 5) {
      text += "\n";
    } else if (i % 41 == 7) {
      text += i == 7 ? "---\n" : "--- \n";
    } else {
      text += Line(i, i + 1, 0, 500, 800);
      expected.push_back({lineno, i});
      if (i != 299) text += "\n";
    }
  }
  TempFile file(text);
  // The same text through gzip, read in process: the reading thread inflates and,
  // when every block is taken, scans blocks too.
  const std::string gz = file.path + ".gz";
  ASSERT_EQ(system(("gzip -c '" + file.path + "' > '" + gz + "'").c_str()), 0);
  UseGzipReader();
  for (const std::string &path : {file.path, gz}) {
    for (int threads : {1, 2, 3, 4}) {
      for (size_t block : {static_cast<size_t>(7), static_cast<size_t>(100), static_cast<size_t>(4096),
                           kPassBlockBytes}) {
        recorder_t rec;
        std::string marker;
        bool has_marker =
            RunOverlapPass("Test", path.c_str(), 1000, kRecorder, &rec, &marker, passopts_t{threads, block});
        EXPECT_TRUE(has_marker);
        EXPECT_EQ(marker, "---") << "the first marker line, not a later one";
        EXPECT_EQ(rec.seen, expected) << path << ", " << threads << " threads, blocks of " << block;
        // A plain file is read on the kept threads, one worker per thread.
        if (path == file.path) {
          EXPECT_GE(WorkerPoolHelpers(), threads - 1);
        }
      }
    }
  }
  unlink(gz.c_str());
}

// The pieces of a list, read side by side when threads are to spare, are seen as one
// text: every piece's lines in list order, each numbered within its piece, the first
// marker of all; gzip and plain pieces mixed, an empty piece and pieces of one line
// among them, the pieces fewer and more than the threads.
TEST(OverlapPass, PiecesAreSeenInListOrderWithTheirOwnLineNumbersForAnyThreads) {
  UseGzipReader();
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<std::string> gzips;
  ovlinput_t input;
  input.list = true;
  std::vector<std::pair<long long, int>> expected;
  int id = 0;
  const int sizes[] = {40, 0, 1, 150, 3, 120, 1, 60, 200, 7, 90, 30, 2, 100, 10, 45, 80, 5, 1, 33};
  for (size_t k = 0; k < sizeof sizes / sizeof sizes[0]; k++) {
    std::string text;
    for (int i = 0; i < sizes[k]; i++) {
      text += Line(id, id + 1, 0, 500, 800) + "\n";
      expected.push_back({i + 1, id});
      id++;
    }
    if (k == 3) text += "---\n";
    if (k == 9) text += "--- \n";
    files.emplace_back(new TempFile(text));
    std::string path = files.back()->path;
    if (k % 3 != 1) {
      gzips.push_back(path + ".gz");
      ASSERT_EQ(system(("gzip -c '" + path + "' > '" + gzips.back() + "'").c_str()), 0);
      path = gzips.back();
    }
    input.pieces.push_back(path);
  }
  for (int threads : {1, 2, 3, 8}) {
    for (size_t block : {static_cast<size_t>(100), static_cast<size_t>(4096), kPassBlockBytes}) {
      recorder_t rec;
      std::string marker;
      const bool has_marker =
          RunOverlapPass("Test", input, 1000, kRecorder, &rec, &marker, passopts_t{threads, block});
      EXPECT_TRUE(has_marker);
      EXPECT_EQ(marker, "---") << "the first marker of the list, not a later one";
      EXPECT_EQ(rec.seen, expected) << threads << " threads, blocks of " << block;
    }
  }
  for (const std::string &gz : gzips) unlink(gz.c_str());
}

void *NoResult(void *) { return nullptr; }
void NoClear(void *, void *) {}
void CheckOnly(void *, ovlblock_t *b) {
  ScanBlockLines(b, 1000, [](const ovlline_t &, const char *, size_t, long long) {});
}

// A pass that keeps the runs of records that its blocks noted, in commit order.
struct runsrecorder_t {
  std::vector<linerun_t> runs;
};
void RunsCommit(void *c, ovlblock_t *b) {
  std::vector<linerun_t> &all = static_cast<runsrecorder_t *>(c)->runs;
  all.insert(all.end(), b->runs.begin(), b->runs.end());
}
const ovlpassfns_t kRunsRecorder = {nullptr, NoResult, NoClear, CheckOnly, RunsCommit, NoClear};
bool GoneUnlessThird(const void *, int32_t qid) { return qid % 3 != 0; }

// A pass over a regular file notes the runs of records of each query read; a later
// pass given them leaves out the runs of the reads said to be removed (unread, or
// read and squeezed out of the block when short), and sees the other lines in file
// order with their numbers in the file, the lines left out counted, whatever the
// threads and the blocks. Blank lines and a marker stand between runs; the last line
// has no line feed (no run holds it).
TEST(OverlapPass, RunsNotedByOnePassAreLeftUnreadByTheNextWithTheirLinesCounted) {
  std::string text;
  std::vector<linerun_t> want;
  std::vector<std::pair<long long, int>> all, kept;
  long long lineno = 0;
  for (int q = 0; q < 40; q++) {
    if (q % 10 == 4) {
      text += "\n";
      lineno++;
    }
    if (q == 20) {
      text += "---\n";
      lineno++;
    }
    // Runs (of lines of 40 bytes or more) past the least stretch left out unread,
    // and, among the first reads, runs of a few lines, which are read.
    const int lines = q < 12 && q % 3 != 0 ? 1 + q % 4 : static_cast<int>(kLeastSkippedBytes / 40) + (q * 7) % 50;
    const uint64_t at = text.size();
    for (int k = 0; k < lines; k++) {
      text += Line(q, q + 1 + k % 5, 0, 500 + k, 800 + k) + "\n";
      all.push_back({++lineno, q});
      if (!GoneUnlessThird(nullptr, q)) kept.push_back(all.back());
    }
    want.push_back({at, static_cast<uint32_t>(text.size() - at), static_cast<uint32_t>(lines), q});
  }
  text += Line(40, 41, 0, 500, 800);
  all.push_back({++lineno, 40});
  kept.push_back(all.back());
  TempFile file(text);
  std::vector<linerun_t> whole;
  for (int threads : {1, 2, 3}) {
    for (size_t block : {static_cast<size_t>(100), static_cast<size_t>(4096), kPassBlockBytes}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " + std::to_string(block));
      passopts_t note{threads, block};
      note.note_runs = true;
      runsrecorder_t rec;
      RunOverlapPass("Test", file.path.c_str(), 1000, kRunsRecorder, &rec, nullptr, note);
      // Every run noted is a stretch of whole lines of its read within one of the
      // file's runs; together they hold every line of those runs.
      std::vector<long long> lines(want.size(), 0);
      for (const linerun_t &r : rec.runs) {
        const std::string stretch = text.substr(r.at, r.bytes);
        ASSERT_EQ(stretch.size(), r.bytes);
        EXPECT_EQ(std::count(stretch.begin(), stretch.end(), '\n'), r.lines);
        const std::string head = std::to_string(r.qid) + " ";
        for (size_t p = 0; p < stretch.size(); p = stretch.find('\n', p) + 1)
          ASSERT_EQ(stretch.compare(p, head.size(), head), 0) << "run at " << r.at;
        const linerun_t &w = want[static_cast<size_t>(r.qid)];
        EXPECT_TRUE(r.at >= w.at && r.at + r.bytes <= w.at + w.bytes) << "run at " << r.at;
        lines[static_cast<size_t>(r.qid)] += r.lines;
      }
      for (const linerun_t &w : want) EXPECT_EQ(lines[static_cast<size_t>(w.qid)], w.lines) << "read " << w.qid;
      // One block: one run per read, exactly.
      if (block == kPassBlockBytes) {
        ASSERT_EQ(rec.runs.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
          EXPECT_EQ(rec.runs[i].at, want[i].at);
          EXPECT_EQ(rec.runs[i].bytes, want[i].bytes);
          EXPECT_EQ(rec.runs[i].lines, want[i].lines);
          EXPECT_EQ(rec.runs[i].qid, want[i].qid);
        }
        whole = rec.runs;
      }
    }
  }
  ASSERT_EQ(whole.size(), want.size());
  const size_t some = 8 * kLeastSkippedBytes;  // blocks that hold some runs whole
  // The runs as blocks of that size cut them, as a run's load and dumps read alike.
  passopts_t note{1, some};
  note.note_runs = true;
  runsrecorder_t cut;
  RunOverlapPass("Test", file.path.c_str(), 1000, kRunsRecorder, &cut, nullptr, note);
  for (int threads : {1, 2, 3}) {
    for (size_t block : {static_cast<size_t>(100), some, kPassBlockBytes}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " + std::to_string(block));
      const std::vector<linerun_t> &runs = block == some ? cut.runs : whole;
      passopts_t skip{threads, block};
      skip.runs = runs.data();
      skip.nruns = runs.size();
      skip.gone = GoneUnlessThird;
      recorder_t rec;
      std::string marker;
      EXPECT_TRUE(RunOverlapPass("Test", file.path.c_str(), 1000, kRecorder, &rec, &marker, skip));
      EXPECT_EQ(marker, "---");
      // A run is left out when it lies whole in a block's range: in one block, every
      // removed read's run. Otherwise its lines may be read, in their place.
      if (block == kPassBlockBytes) {
        EXPECT_EQ(rec.seen, kept);
        continue;
      }
      EXPECT_TRUE(std::includes(all.begin(), all.end(), rec.seen.begin(), rec.seen.end()));
      EXPECT_TRUE(std::includes(rec.seen.begin(), rec.seen.end(), kept.begin(), kept.end()));
      if (block == some) {
        EXPECT_LT(rec.seen.size(), all.size()) << "some run lies whole in a range";
      }
    }
  }
}

// Random well-formed overlap lines over reads 0..nreads-1, lengths >= 3000, each
// overlap listed from both of its reads (so that reciprocity keeps most of them).
std::string RandomOverlaps(int npairs, int nreads, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  auto one = [&](int q, int t, int len) {
    int ql = 3000 + static_cast<int>(rng() % 5000);
    int kind = static_cast<int>(rng() % 5);
    int qs = kind < 2 ? 0 : ql - len;
    if (rng() % 5000 == 0) qs = 10;  // reaches neither end: removes its query read
    double idt = 96.0 + (rng() % 400) / 100.0;
    const char *type = kind == 4 ? (rng() % 2 ? "contains" : "contained") : "overlap";
    text += Line(q, t, qs, qs + len, ql, idt, type) + "\n";
  };
  for (int i = 0; i < npairs; i++) {
    int q = static_cast<int>(rng() % nreads), t = static_cast<int>(rng() % nreads);
    int len = 500 + static_cast<int>(rng() % 2500);
    one(q, t, len);
    one(t, q, len);
  }
  return text + "---\n";
}

struct Table {
  std::vector<seqovl_t> t;
  std::vector<UT_array *> regions;
  uint32_t max;
  explicit Table(uint32_t m) : t(m + 1), regions(m + 1), max(m) {
    InitDataStruct(t.data(), regions.data(), max, 1);
  }
};

// The table's contents as text, for comparison.
std::string Describe(const Table &tb) {
  std::string s;
  for (uint32_t id = 0; id <= tb.max; id++) {
    const seqovl_t &r = tb.t[id];
    s += std::to_string(id) + ":" + std::to_string(r.seqlen) + "," + std::to_string(r.qlen) + "," +
         std::to_string(r.status) + "," + std::to_string(r.bestpci3) + "," +
         std::to_string(r.bestpci5);
    for (const ovllist_t *list : {r.ovl3, r.ovl5}) {
      s += "|";
      const ovlwith_t *e = OvlData(list);
      for (unsigned i = 0; i < OvlCount(list); i++)
        s += std::to_string(e[i].id) + "/" + std::to_string(e[i].len) + "/" +
             std::to_string(e[i].wing) + "/" + std::to_string(e[i].pci) + " ";
    }
    s += "\n";
  }
  return s;
}

// The removal table of a record, as --removed writes it.
std::string RemovedTable(const removals_t &rec, uint32_t max) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  WriteRemovalTable(&rec, std::vector<bool>(static_cast<size_t>(max) + 1, true), out, "memory");
  fclose(out);
  std::string all(text, size);
  free(text);
  return all;
}

TEST(OverlapPass, LoadStagesDumpAndRemovalsGiveWhatOneThreadGives) {
  // About 3.5 MB: several blocks of the real size.
  TempFile file(RandomOverlaps(30000, 2000, 7));
  std::string reference_table, reference_dump, reference_removed;
  for (int threads : {1, 2, 3, 4}) {
    Table tb(1999);
    removals_t rec;
    rec.threads = threads;
    RemovalsStart(&rec, tb.max, {}, {}, std::vector<bool>(2000, true));
    const passopts_t pass{threads, kPassBlockBytes};
    stagectx_t cx;
    cx.threads = threads;
    cx.removals = &rec;
    const loadfilter_t filter = {LOAD_MODE_FILTER, 1000, 3000, 97.0f, 1, tb.regions.data()};
    loadextras_t x;
    x.removals = &rec;
    RemovalsStage(&rec, STAGE_LOADING);
    LoadOverlaps(file.path.c_str(), tb.t.data(), tb.max, filter, pass, &x);
    RemovalsStageEnd(&rec, tb.t.data());
    // Remove a few reads, and run the stages that work over ranges of reads, so that
    // the dump has to leave lines out.
    RemovalsStage(&rec, STAGE_REDUNDANT);
    for (uint32_t id = 0; id <= tb.max; id += 7) {
      if (tb.t[id].status != -1) RecordRead(&rec, RULE_SHORT_WING, static_cast<int32_t>(id));
      tb.t[id].status = -1;
    }
    TagRedundantOverlaps(tb.t.data(), tb.max, cx);
    RemovalsStageEnd(&rec, tb.t.data());
    RemovalsStage(&rec, STAGE_DOUBLE_LINKED);
    RemoveDoubleLinked(tb.t.data(), tb.max, cx);
    InitWings(tb.t.data(), tb.max, cx);
    RemovalsStageEnd(&rec, tb.t.data());
    RemovalsStage(&rec, STAGE_RECIPROCITY);
    CleanupNoReciprocal(tb.t.data(), tb.max, cx);
    RemovalsStageEnd(&rec, tb.t.data());
    std::string out = file.path + ".out";
    DumpOverlaps(file.path.c_str(), tb.t.data(), tb.max, out.c_str(), 1000, 97.0f, DUMP_ALL, pass);
    std::string dump = TempDir::Read(out);
    unlink(out.c_str());
    const std::string removed = RemovedTable(rec, tb.max);
    if (threads == 1) {
      reference_table = Describe(tb);
      reference_dump = dump;
      reference_removed = removed;
      ASSERT_GT(dump.size(), 10000u);
      ASSERT_GT(removed.size(), 10000u);
    } else {
      // The passes over the file ran their workers on the kept threads, one per thread.
      EXPECT_GE(WorkerPoolHelpers(), threads - 1);
      EXPECT_EQ(Describe(tb), reference_table) << threads << " threads";
      EXPECT_EQ(dump, reference_dump) << threads << " threads";
      EXPECT_EQ(removed, reference_removed) << threads << " threads";
    }
  }
}

// What the record gathers of the followed reads in the load (their lines set aside,
// counted on the workers) and in the containment pass comes out the same for every
// number of threads.
TEST(OverlapPass, ExplanationsAreTheSameForAnyThreads) {
  TempFile file(RandomOverlaps(60000, 2000, 11));
  std::string reference;
  for (int threads : {1, 2, 3, 4}) {
    Table tb(1999);
    removals_t rec;
    rec.threads = threads;
    std::vector<int64_t> ids;
    std::vector<std::string> texts;
    ASSERT_TRUE(ParseExplainList("3,77,500,1234,1999", &ids, &texts));
    RemovalsStart(&rec, tb.max, ids, texts, std::vector<bool>(2000, true));
    rec.log = stderr;
    const passopts_t pass{threads, kPassBlockBytes};
    stagectx_t cx;
    cx.threads = 1;
    cx.removals = &rec;
    const loadfilter_t filter = {LOAD_MODE_FILTER, 1000, 3000, 97.0f, 1, tb.regions.data()};
    loadextras_t x;
    x.removals = &rec;
    testing::internal::CaptureStderr();
    RemovalsStage(&rec, STAGE_LOADING);
    LoadOverlaps(file.path.c_str(), tb.t.data(), tb.max, filter, pass, &x);
    ExplainLoad(&rec, tb.t.data());
    RemovalsStageEnd(&rec, tb.t.data());
    // Containers: every read not removed by the load.
    for (uint32_t id = 0; id <= tb.max; id++)
      if (tb.t[id].status != -1) tb.t[id].status = 2;
    RemovalsStage(&rec, STAGE_CONTAINED);
    RemoveContained(file.path.c_str(), tb.t.data(), tb.max, 1000, cx, pass);
    RemovalsStageEnd(&rec, tb.t.data());
    ExplainVerdicts(&rec, tb.t.data(), "reads.fasta");
    std::string err = testing::internal::GetCapturedStderr();
    std::string lines;
    size_t at = 0;
    while (at < err.size()) {
      size_t nl = err.find('\n', at);
      if (nl == std::string::npos) nl = err.size();
      if (err.compare(at, 9, "Explain: ") == 0) lines += err.substr(at, nl - at + 1);
      at = nl + 1;
    }
    if (threads == 1) {
      reference = lines;
      EXPECT_NE(reference.find("Explain: loading: read 77: "), std::string::npos) << reference;
      EXPECT_NE(reference.find("set aside: "), std::string::npos) << reference;
      EXPECT_NE(reference.find("Explain: contained reads: "), std::string::npos) << reference;
    } else {
      EXPECT_EQ(lines, reference) << threads << " threads";
    }
  }
}

}  // namespace
