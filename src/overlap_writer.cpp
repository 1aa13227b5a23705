#include "overlap_writer.h"

#include "general/streams.h"

int DumpOverlapsOneEnd(FILE *out, const char *outpath, const char *line, size_t len,
                       const seqovl_t *table, const ovlline_t *probe, const UT_array *list,
                       int mode) {
  const ovlwith_t *e = reinterpret_cast<const ovlwith_t *>(list->d);
  const int64_t ovlen = static_cast<int64_t>(probe->qend) - probe->qstart;
  for (unsigned i = 0; i < list->i; i++) {
    if (table[e[i].id].status == -1) continue;
    if (e[i].id != probe->tid) continue;
    if (mode != 2 && e[i].flag != 1) continue;
    if (e[i].len != ovlen || e[i].pci != probe->pci) continue;
    StreamWrite(out, outpath, line, len);
    StreamWrite(out, outpath, "\n", 1);
    return 1;
  }
  return 0;
}

void DumpOverlaps(const char *inpath, seqovl_t *table, uint32_t max, const char *outpath,
                  int minovl, float minpci, int mode) {
  ovlreader_t in;
  OvlReaderOpen(&in, "DumpOverlaps", inpath, max);
  FILE *out = GetStreamOut(outpath);
  ovlline_t o;
  const char *line;
  size_t len;
  while (OvlReaderNext(&in, &o, &line, &len)) {
    if (IsContainmentType(&o)) continue;
    if (o.identity < minpci) continue;
    if (static_cast<int64_t>(o.qend) - o.qstart < minovl) continue;
    if (table[o.qid].status == -1 || table[o.tid].status == -1) continue;
    const seqovl_t &q = table[o.qid];
    const UT_array *list;
    if (o.qend == o.qlen)
      list = q.ovl3;
    else if (o.qstart == 0)
      list = q.ovl5;
    else
      continue;
    DumpOverlapsOneEnd(out, outpath, line, len, table, &o, list, mode);
  }
  bool marker = in.has_marker;
  std::string text = in.marker;
  OvlReaderClose(&in);
  if (marker) {
    StreamWrite(out, outpath, text.data(), text.size());
    StreamWrite(out, outpath, "\n", 1);
  }
  CloseStream(outpath, out);
  fprintf(stderr, "%s dumped\n", outpath);
}
