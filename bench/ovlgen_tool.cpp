// Makes a synthetic FALCON dataset for the benchmarks: reads laid out at random on a
// circular genome (a linear one would make the wing check erode it from both ends,
// one read per pass), and every overlap of at least 500 bases between two of them written
// from both reads ("preads.ovl" format, sorted by query then target, ending with the
// "---" marker). About 3% of the overlaps lose one of their two lines and 2% have a
// low identity on one side, so that the filters have work to do. The FASTA file
// names the reads with their lengths as description; its sequences are placeholders
// (the filter reads identifiers and lengths only).
//
// With the shape "falcon", the set looks like a FALCON run's: read identifiers are
// not in genome order (FALCON numbers reads as they come), so that the lines of a read,
// sorted by target, reach its two ends in turn; and the FASTA file holds every read's
// full sequence (random bases, one line each).
//
// usage: ovlgen_tool PREFIX READS COVERAGE [SEED [SHAPE]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct read_t {
  long pos;  // first base on the genome
  int len;
};

struct line_t {
  int q, t;
  int ovl;  // overlap length
  int kind; // 0 dovetail (q left of t), 1 dovetail (q right of t), 2 q contains t, 3 q contained
  int qs, ts;  // start of the overlap on q and on t (containment)
  int ident;   // identity in hundredths
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s PREFIX READS COVERAGE [SEED]\n", argv[0]);
    return 2;
  }
  const char *prefix = argv[1];
  const int nreads = atoi(argv[2]);
  const double coverage = atof(argv[3]);
  std::mt19937_64 rng(argc > 4 ? strtoull(argv[4], nullptr, 10) : 42);
  const bool falcon = argc > 5 && std::string(argv[5]) == "falcon";
  std::lognormal_distribution<double> lengths(9.35, 0.35);  // mean about 12 kb
  std::vector<read_t> reads(nreads);
  double total = 0;
  for (read_t &r : reads) {
    r.len = std::max(1500, std::min(60000, static_cast<int>(lengths(rng))));
    total += r.len;
  }
  const long genome = static_cast<long>(total / coverage);
  for (read_t &r : reads) r.pos = static_cast<long>(rng() % static_cast<unsigned long>(genome));
  std::sort(reads.begin(), reads.end(), [](const read_t &a, const read_t &b) { return a.pos < b.pos; });
  // The identifier of the read at each place in genome order.
  std::vector<int> name(nreads);
  for (int i = 0; i < nreads; i++) name[i] = i;
  if (falcon) std::shuffle(name.begin(), name.end(), rng);
  std::vector<int> place(nreads);  // the inverse: the place of each identifier
  for (int i = 0; i < nreads; i++) place[name[i]] = i;

  std::string fasta = std::string(prefix) + ".fasta";
  FILE *fa = fopen(fasta.c_str(), "w");
  if (fa == nullptr) return 1;
  std::string seq;
  for (int id = 0; id < nreads; id++) {
    const int len = reads[place[id]].len;
    if (!falcon) {
      fprintf(fa, ">%09d len=%d\nACGT\n", id, len);
      continue;
    }
    seq.resize(static_cast<size_t>(len));
    for (char &c : seq) c = "ACGT"[rng() & 3];
    fprintf(fa, ">%09d len=%d\n%s\n", id, len, seq.c_str());
  }
  fclose(fa);

  std::vector<std::vector<line_t>> lines(nreads);
  std::uniform_int_distribution<int> ident(9700, 10000);
  for (int a = 0; a < nreads; a++) {
    long aend = reads[a].pos + reads[a].len;
    for (int k = 1; k < nreads; k++) {
      int b = (a + k) % nreads;
      long bpos = reads[b].pos + (a + k >= nreads ? genome : 0);  // past the origin
      if (bpos >= aend) break;
      long bend = bpos + reads[b].len;
      int shift = static_cast<int>(bpos - reads[a].pos);
      int id1 = ident(rng);
      int id2 = std::min(10000, std::max(9700, id1 + static_cast<int>(rng() % 11) - 5));
      if (rng() % 50 == 0) id2 = 9000 + static_cast<int>(rng() % 650);
      bool drop_a = rng() % 67 == 0, drop_b = !drop_a && rng() % 67 == 0;
      if (bend <= aend) {  // a contains b
        int ovl = reads[b].len;
        if (!drop_a) lines[a].push_back({a, b, ovl, 2, shift, 0, id1});
        if (!drop_b) lines[b].push_back({b, a, ovl, 3, 0, shift, id2});
      } else {
        int ovl = static_cast<int>(aend - bpos);
        if (ovl < 500) continue;
        if (!drop_a) lines[a].push_back({a, b, ovl, 0, 0, 0, id1});
        if (!drop_b) lines[b].push_back({b, a, ovl, 1, 0, 0, id2});
      }
    }
  }
  std::string ovlname = std::string(prefix) + ".ovl";
  FILE *out = fopen(ovlname.c_str(), "w");
  if (out == nullptr) return 1;
  long count = 0;
  // Lines of each query by identifier, then by target identifier.
  for (std::vector<line_t> &ls : lines)
    for (line_t &l : ls) {
      l.q = name[l.q];
      l.t = name[l.t];
    }
  for (int qid = 0; qid < nreads; qid++) {
    std::vector<line_t> &ls = lines[place[qid]];
    std::sort(ls.begin(), ls.end(), [](const line_t &x, const line_t &y) { return x.t < y.t; });
    for (const line_t &l : ls) {
      int ql = reads[place[l.q]].len, tl = reads[place[l.t]].len;
      int i100 = l.ident / 100, i001 = l.ident % 100;
      switch (l.kind) {
        case 0:  // q's right end on t's left end
          fprintf(out, "%09d %09d %d %d.%02d 0 %d %d %d 0 0 %d %d overlap\n", l.q, l.t, -l.ovl,
                  i100, i001, ql - l.ovl, ql, ql, l.ovl, tl);
          break;
        case 1:  // q's left end on t's right end
          fprintf(out, "%09d %09d %d %d.%02d 0 0 %d %d 0 %d %d %d overlap\n", l.q, l.t, -l.ovl,
                  i100, i001, l.ovl, ql, tl - l.ovl, tl, tl);
          break;
        case 2:
          fprintf(out, "%09d %09d %d %d.%02d 0 %d %d %d 0 0 %d %d contains\n", l.q, l.t, -l.ovl,
                  i100, i001, l.qs, l.qs + l.ovl, ql, tl, tl);
          break;
        default:
          fprintf(out, "%09d %09d %d %d.%02d 0 0 %d %d 0 %d %d %d contained\n", l.q, l.t, -l.ovl,
                  i100, i001, ql, ql, l.ts, l.ts + ql, tl);
          break;
      }
      count++;
    }
  }
  fprintf(out, "---\n");
  fclose(out);
  fprintf(stderr, "%s: %d reads, genome %ld bp, %ld overlap lines\n", prefix, nreads, genome, count);
  return 0;
}
