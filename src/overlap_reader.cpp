#include "overlap_reader.h"

#include <cstdio>

#include "general/runlog.h"
#include "ovlfile.h"

namespace {

// Whether some region of `list` touches positions a..b.
bool Touches(const UT_array *list, int32_t a, int32_t b) {
  const region_t *r = reinterpret_cast<const region_t *>(list->d);
  for (unsigned i = 0; i < list->i; i++)
    if (r[i].start <= b && r[i].end >= a) return true;
  return false;
}

bool PassesAnchorTest(const ovlline_t &o, UT_array **regions, int spemode) {
  int touching = 0;
  if (Touches(regions[o.qid], o.qstart, o.qend)) touching++;
  if (!(spemode <= 1 && touching == 1) && Touches(regions[o.tid], o.tstart, o.tend)) touching++;
  return touching >= spemode;
}

}  // namespace

void LoadOverlaps(const char *path, seqovl_t *table, uint32_t max, int minovl, int minseqlen,
                  UT_array **regions, int mode, float minpci, int spemode) {
  Date("LoadOverlaps");
  fprintf(stderr, "Mode = %d\n", mode);
  ovlreader_t in;
  OvlReaderOpen(&in, "LoadOverlaps", path, max);
  long long loaded = 0;
  int unexpected = 0;
  ovlline_t o;
  const char *line;
  size_t len;
  while (OvlReaderNext(&in, &o, &line, &len)) {
    // Differences of two 32-bit fields are taken in 64 bits: they cannot overflow.
    int64_t ovlen = static_cast<int64_t>(o.qend) - o.qstart;
    int64_t rawwing = static_cast<int64_t>(o.tlen) + o.tstart - o.tend;
    if (mode == 1) {
      if (table[o.qid].slice != table[o.tid].slice) continue;
      if (ovlen < minovl) continue;
    } else {
      if (o.qlen < minseqlen || o.tlen < minseqlen) continue;
      if (IsContainmentType(&o)) continue;
      if (mode == 2 && !PassesAnchorTest(o, regions, spemode)) continue;
      if (o.identity < minpci) continue;
      if (rawwing < 0) continue;
      if (ovlen < minovl) continue;
    }
    loaded++;
    ovlwith_t e;
    e.id = o.tid;
    e.len = static_cast<int32_t>(ovlen);
    e.wing = static_cast<int32_t>(rawwing < ovlen ? rawwing : ovlen);
    e.start = o.qstart;
    e.strand = o.tstrand;
    e.pci = o.pci;
    e.flag = 0;
    seqovl_t &q = table[o.qid];
    q.qlen = o.qlen;
    if (o.qend == o.qlen) {
      utarray_push_back(q.ovl3, &e);
      if (mode != 1 && e.pci > q.bestpci3) q.bestpci3 = e.pci;
    } else if (o.qstart == 0) {
      utarray_push_back(q.ovl5, &e);
      if (mode != 1 && e.pci > q.bestpci5) q.bestpci5 = e.pci;
    } else if (mode == 1) {
      utarray_push_back(q.ovl5, &e);
    } else {
      unexpected++;
      q.status = -1;
    }
    if (q.seqlen == 0) q.seqlen = o.qlen;
  }
  OvlReaderClose(&in);
  fprintf(stderr, "# unexpected format: %d\n", unexpected);
  fprintf(stderr, "# ovl loaded: %lld\n", loaded);
}
