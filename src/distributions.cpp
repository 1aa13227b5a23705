#include "distributions.h"

#include "readranges.h"

histset_t &histset_t::operator+=(const histset_t &o) {
  HistMerge(&identity, o.identity);
  HistMerge(&overlap_length, o.overlap_length);
  HistMerge(&read_length, o.read_length);
  HistMerge(&per_end, o.per_end);
  return *this;
}

void DistFastaReads(const std::vector<fastaread_t> &reads, histogram_t *h) {
  for (const fastaread_t &r : reads) HistAdd(h, r.len);
}

void DistLoadedEnds(const seqovl_t *table, uint32_t max, int threads, histogram_t *h) {
  struct ends_t {
    histogram_t h = HistNew(HIST_LOG);
    ends_t &operator+=(const ends_t &o) {
      HistMerge(&h, o.h);
      return *this;
    }
  };
  const ends_t all = ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) {
    ends_t e;
    for (uint64_t id = first; id <= last; id++) {
      const seqovl_t &r = table[id];
      if (r.seqlen == 0) continue;
      HistAdd(&e.h, OvlCount(r.ovl3));
      HistAdd(&e.h, OvlCount(r.ovl5));
    }
    return e;
  });
  HistMerge(h, all.h);
}

histset_t DistHeld(const seqovl_t *table, uint32_t max, int threads) {
  return ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) {
    histset_t s;
    for (uint64_t id = first; id <= last; id++) {
      const seqovl_t &r = table[id];
      if (r.seqlen == 0 || r.status == kRemoved) continue;
      HistAdd(&s.read_length, r.seqlen);
      for (const UT_array *list : {r.ovl3, r.ovl5}) {
        const ovlwith_t *e = OvlData(list);
        long long held = 0;
        for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
          if (e[i].len <= 0 || table[e[i].id].status == kRemoved) continue;
          held++;
          HistAdd(&s.identity, e[i].pci);
          HistAdd(&s.overlap_length, e[i].len);
        }
        HistAdd(&s.per_end, held);
      }
    }
    return s;
  });
}

std::vector<histview_t> DistViews(const rundists_t &d, bool final) {
  const histset_t &s = final ? d.final : d.loading;
  const std::vector<histmark_t> minpci = {{"minpci", static_cast<double>(d.minpci)}};
  const std::vector<histmark_t> minovl = {{"minovl", static_cast<double>(d.minovl)}};
  const std::vector<histmark_t> minseqlen = {{"minseqlen", static_cast<double>(d.minseqlen)}};
  if (!final)
    return {
        {"identity", "Identity of the overlap lines read", "percent", &s.identity, minpci},
        {"overlap_length", "Length of the overlap lines read", "bases", &s.overlap_length, minovl},
        {"read_length", "Length of the FASTA reads", "bases", &s.read_length, minseqlen},
        {"overlaps_per_read_end", "Overlaps per read end after the load", "overlaps", &s.per_end,
         {}},
    };
  return {
      {"identity", "Identity of the overlaps of the final output", "percent", &s.identity, minpci},
      {"overlap_length", "Length of the overlaps of the final output", "bases", &s.overlap_length,
       minovl},
      {"read_length", "Length of the reads of the final output", "bases", &s.read_length,
       minseqlen},
      {"overlaps_per_read_end", "Overlaps per read end in the final output", "overlaps",
       &s.per_end, {}},
  };
}
