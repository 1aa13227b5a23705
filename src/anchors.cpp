#include "anchors.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/linereader.h"
#include "general/streams.h"
#include "general/system.h"
#include "ovlfile.h"
#include "overlap_reader.h"

namespace {

// Shortest uncovered run that becomes a region, and the trim at each of its ends.
const int32_t kMinRun = 302;
const int32_t kTrim = 50;
// Every computation starts from this seed, so that a given input gives the same
// regions from run to run on the same C library.
const unsigned kSeed = 19081969;
// Slices drawn for the last reads must differ from a new read's slice.
const int kRecentSlices = 5;

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next white-space-delimited token as a 32-bit decimal integer: an optional sign
// and at least one digit, leading zeros in any number, and nothing else up to the
// next white space or the end of the line (a NUL byte is not white space: it spoils
// the token). False when the token is missing, is not such a number, or passes 32 bits.
bool NextInt(const char *&p, const char *end, int64_t *out) {
  while (p < end && IsSpace(*p)) p++;
  bool neg = false;
  if (p < end && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    p++;
  }
  const char *digits = p;
  const int64_t limit = neg ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t v = 0;
  bool over = false;
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; p++) {
    v = v * 10 + (*p - '0');
    if (v > limit) {
      over = true;
      v = limit;  // keeps the product small while the digits run on
    }
  }
  if (p == digits || (p < end && !IsSpace(*p)) || over) return false;
  *out = neg ? -v : v;
  return true;
}

// Removes a trailing K, M or G (either case) from `text`; returns its multiplier, 1
// without suffix.
double TakeSizeSuffix(char *text) {
  size_t n = strlen(text);
  if (n == 0) return 1.0;
  double mult;
  switch (text[n - 1]) {
    case 'G': case 'g': mult = 1e9; break;
    case 'M': case 'm': mult = 1e6; break;
    case 'K': case 'k': mult = 1e3; break;
    default: return 1.0;
  }
  text[n - 1] = '\0';
  return mult;
}

}  // namespace

uint64_t GetGenomeSize(char *text) {
  double mult = TakeSizeSuffix(text);
  double v = strtod(text, nullptr) * mult;
  if (!(v >= 0.0) || v >= 18446744073709551616.0) return 0;  // not representable
  return static_cast<uint64_t>(v);
}

uint64_t GetGenomeSizeChecked(const char *text) {
  std::string copy = text;
  double mult = TakeSizeSuffix(&copy[0]);
  const char *start = copy.c_str();
  char *stop = nullptr;
  double bases = strtod(start, &stop) * mult;
  if (stop == start || *stop != '\0' || !(bases >= 1.0) || bases >= 18446744073709551616.0) {
    fprintf(stderr,
            "ovsift/FATAL error: invalid genome size >%s<: expected a positive number of bases, "
            "optionally followed by K, M or G (e.g. 120000000, 120000K, 120M, 0.12G)\n",
            text);
    ExitProcess(1);
  }
  return static_cast<uint64_t>(bases);
}

void LoadAnchorRegions(const char *path, UT_array **regions, uint32_t max, const readnames_t *names) {
  const char *op = "LoadAnchorRegions";
  FILE *in = GetStreamIn(path);
  linereader_t r;
  LineReaderInit(&r, in, op, path, kMaxOverlapLine);
  const char *line;
  size_t len;
  int got;
  while ((got = LineReaderNext(&r, &line, &len)) != LINE_END) {
    if (got == LINE_TOO_LONG) LineTooLong(op, path, r.lineno, r.maxline);
    const char *p = line;
    const char *end = line + len;
    while (p < end && IsSpace(*p)) p++;
    if (p == end) continue;
    int64_t id, start, stop;
    bool named = true;
    if (names != nullptr) {
      const char *word = p;
      while (p < end && !IsSpace(*p)) p++;
      id = FindReadName(*names, word, static_cast<size_t>(p - word));
      if (id < 0) {
        fprintf(stderr,
                "%s/FATAL error: line %lld of file >%s< names read >%.*s<, which is not among "
                "the reads\n",
                op, r.lineno, path, static_cast<int>(p - word), word);
        ExitProcess(1);
      }
    } else {
      named = NextInt(p, end, &id);
    }
    if (!named || !NextInt(p, end, &start) || !NextInt(p, end, &stop)) {
      fprintf(stderr,
              "%s/FATAL error: line %lld of file >%s< does not hold three integer fields (read, "
              "start, end)\n",
              op, r.lineno, path);
      ExitProcess(1);
    }
    if (id < 0 || id > static_cast<int64_t>(max)) ReadOutsideTable(op, path, r.lineno, id, max);
    region_t reg = {static_cast<int32_t>(start), static_cast<int32_t>(stop)};
    utarray_push_back(regions[id], &reg);
  }
  LineReaderDone(&r);
  CloseStream(path, in);
}

long long DumpAnchorRegions(const char *path, UT_array **regions, uint32_t max, const readnames_t *names) {
  fprintf(stderr, "Dumping specific regions/anchors in %s\n", path);
  FILE *out = GetStreamOut(path);
  char buf[64];
  long long lines = 0;
  for (uint64_t id = 0; id <= max; id++) {
    const UT_array *list = regions[id];
    const region_t *reg = RegionData(list);
    for (unsigned i = 0, count = RegionCount(list); i < count; i++) {
      int n;
      if (names != nullptr) {
        size_t len;
        const char *name = ReadName(*names, static_cast<int32_t>(id), &len);
        StreamWrite(out, path, name, len);
        n = snprintf(buf, sizeof buf, "\t%d\t%d\n", reg[i].start, reg[i].end);
      } else {
        n = snprintf(buf, sizeof buf, "%09lld\t%d\t%d\n", static_cast<long long>(id), reg[i].start,
                     reg[i].end);
      }
      StreamWrite(out, path, buf, static_cast<size_t>(n));
      lines++;
    }
  }
  CloseStream(path, out);
  return lines;
}

int FindAnchor(UT_array **regions, int32_t id, int32_t start, int32_t end) {
  const UT_array *list = regions[id];
  const region_t *reg = RegionData(list);
  for (unsigned i = 0, n = RegionCount(list); i < n; i++)
    if (reg[i].start <= end && reg[i].end >= start) return 1;
  return 0;
}

int SliceCount(uint64_t total, uint64_t genomesize, float slicex) {
  if (!(slicex > 0.0f) || !std::isfinite(slicex)) {
    fprintf(stderr, "ovsift/FATAL error: invalid slicex %f: expected a positive number\n",
            static_cast<double>(slicex));
    ExitProcess(1);
  }
  float coverage = static_cast<float>(total / genomesize);
  fprintf(stderr, "expected coverage: %f\n", static_cast<double>(coverage));
  float slices = ceilf(coverage / slicex);
  if (!(slices <= 32767.0f)) {
    fprintf(stderr,
            "ovsift/FATAL error: %.0f slices (expected coverage %f / slicex %f) do not fit a "
            "slice number (at most 32767); raise slicex\n",
            static_cast<double>(slices), static_cast<double>(coverage),
            static_cast<double>(slicex));
    ExitProcess(1);
  }
  int n = static_cast<int>(slices);
  if (n <= 5) {
    fprintf(stderr, "Warning: the # of slices must be > 5, from %d to 6\n", n);
    n = 6;
  }
  fprintf(stderr, "# of slices: %d\n", n);
  return n;
}

void MaskToRegions(const char *mask, int32_t n, UT_array *out) {
  int32_t i = 0;
  while (i < n) {
    if (mask[i] != '1') {
      i++;
      continue;
    }
    int32_t run = i;
    while (i < n && mask[i] == '1') i++;
    int32_t len = i - run;
    if (len >= kMinRun) {
      region_t reg = {run + kTrim, run + len - 1 - kTrim};
      utarray_push_back(out, &reg);
    }
  }
}

void ComputeAnchorRegions(const std::vector<fastaread_t> &reads, seqovl_t *table, uint32_t max,
                          UT_array **regions, uint64_t genomesize, float slicex,
                          const ovlinput_t &input, const passopts_t &pass) {
  long long total = 0;
  int32_t longest = 0;
  for (const fastaread_t &r : reads) {
    if (r.len == 0) continue;
    total += r.len;
    if (r.len > longest) longest = r.len;
  }
  fprintf(stderr, "# of nt : %lld\n", total);
  const int nslices = SliceCount(static_cast<uint64_t>(total), genomesize, slicex);

  srandom(kSeed);
  int recent[kRecentSlices];
  int assigned = 0;
  for (const fastaread_t &r : reads) {
    // Records without a sequence, or whose name is not a number, take no draw.
    if (r.len == 0 || r.id < 0) continue;
    int slice;
    bool clash;
    do {
      slice = rand() % nslices + 1;
      clash = false;
      for (int k = 0; k < assigned && k < kRecentSlices; k++)
        if (recent[k] == slice) clash = true;
    } while (clash);
    recent[assigned % kRecentSlices] = slice;
    assigned++;
    table[r.id].slice = static_cast<int16_t>(slice);
    table[r.id].seqlen = r.len;
  }

  // The coverage load: lines between reads of the same slice, at least 200 bases long.
  const loadfilter_t coverage = {LOAD_MODE_COVERAGE, 200, 0, 0.0f, 0, regions};
  LoadOverlaps(input, table, max, coverage, pass);

  // The mask of a read is as long as its FASTA sequence. Reads that only overlap
  // lines name (absent from the FASTA file, or without sequence) get no mask and no
  // region: the lengths those lines state cannot be trusted to size anything.
  std::vector<int32_t> length(static_cast<size_t>(max) + 1, 0);
  for (const fastaread_t &r : reads)
    if (r.id >= 0 && r.len > 0) length[static_cast<size_t>(r.id)] = r.len;
  char *mask = static_cast<char *>(malloc(static_cast<size_t>(longest) + 1));
  if (mask == nullptr) OutOfMemory("the coverage mask");
  for (uint64_t id = 0; id <= max; id++) {
    seqovl_t &rec = table[id];
    const int32_t n = length[id];
    if (rec.status == kRemoved || rec.seqlen == 0 || n == 0) continue;
    memset(mask, '1', static_cast<size_t>(n));
    mask[n] = 0;
    const ovllist_t *lists[2] = {rec.ovl3, rec.ovl5};
    for (const ovllist_t *list : lists) {
      const ovlwith_t *e = OvlData(list);
      for (unsigned i = 0, count = OvlCount(list); i < count; i++) {
        // The overlap's last position stays uncovered; coordinates beyond the read
        // (files that do not belong together) are clipped to it.
        int64_t from = e[i].start;
        int64_t to = static_cast<int64_t>(e[i].start) + e[i].len - 2;
        if (from < 0) from = 0;
        if (to > n - 1) to = n - 1;
        if (from <= to) memset(mask + from, 0, static_cast<size_t>(to - from + 1));
      }
    }
    MaskToRegions(mask, n, regions[id]);
  }
  free(mask);
  InitDataStruct(table, regions, max, 0, pass.threads);
}
