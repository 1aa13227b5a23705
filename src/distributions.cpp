/*
 * Fills the histograms of a run and pairs them with the thresholds to draw. The two walks over the
 * table build one histset_t per range of reads and add these up with operator+=, so that ranges
 * share no histogram while they count. DistViews then picks the loading or the final set and
 * describes it for display.
 */
#include "distributions.h"

#include "readranges.h"
#include "wings.h"

// A histogram added to histset_t needs its line here too, or the sums over ranges of reads miss
// its counts.
histset_t &histset_t::operator+=(const histset_t &o) {
  HistMerge(&identity, o.identity);
  HistMerge(&overlap_length, o.overlap_length);
  HistMerge(&read_length, o.read_length);
  HistMerge(&per_end, o.per_end);
  HistMerge(&end_wing, o.end_wing);
  return *this;
}

void DistFastaReads(const std::vector<fastaread_t> &reads, histogram_t *h) {
  for (const fastaread_t &r : reads) HistAdd(h, r.len);
}

void DistLoadedEnds(const seqovl_t *table, uint32_t max, int threads, histset_t *s) {
  const histset_t all = ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) {
    histset_t e;
    for (uint64_t id = first; id <= last; id++) {
      const seqovl_t &r = table[id];
      // Removed reads still count here, unlike in DistHeld, and an empty list adds a value of 0.
      if (r.seqlen == 0) continue;
      for (const ovllist_t *list : {r.ovl3, r.ovl5}) {
        HistAdd(&e.per_end, OvlCount(list));
        HistAdd(&e.end_wing, InitWingsOneEnd(table, list));
      }
    }
    return e;
  });
  // Only these two are merged into s, on top of what they hold; its other histograms are not
  // filled by this walk.
  HistMerge(&s->per_end, all.per_end);
  HistMerge(&s->end_wing, all.end_wing);
}

histset_t DistHeld(const seqovl_t *table, uint32_t max, int threads) {
  return ForEachReadRange(threads, max, [&](uint64_t first, uint64_t last) {
    histset_t s;
    for (uint64_t id = first; id <= last; id++) {
      const seqovl_t &r = table[id];
      if (r.seqlen == 0 || r.status == kRemoved) continue;
      HistAdd(&s.read_length, r.seqlen);
      for (const ovllist_t *list : {r.ovl3, r.ovl5}) {
        const ovlwith_t *e = OvlData(list);
        long long held = 0;
        for (unsigned i = 0, n = OvlCount(list); i < n; i++) {
          // A list can still hold entries whose partner is removed, so held may be below OvlCount:
          // of 5 entries, one of length 0 and one with a removed partner leave 3. An overlap held
          // in the lists of both its reads is counted once for each.
          if (e[i].len <= 0 || table[e[i].id].status == kRemoved) continue;
          held++;
          HistAdd(&s.identity, e[i].pci);
          HistAdd(&s.overlap_length, e[i].len);
        }
        HistAdd(&s.per_end, held);
        HistAdd(&s.end_wing, InitWingsOneEnd(table, list));
      }
    }
    return s;
  });
}

// The views hold the addresses of d's histograms, so d must outlive them. Names and order are the
// same for both points; only the titles and the data differ.
std::vector<histview_t> DistViews(const rundists_t &d, bool final) {
  const histset_t &s = final ? d.final : d.loading;
  const std::vector<histmark_t> minpci = {{"minpci", static_cast<double>(d.minpci)}};
  const std::vector<histmark_t> minovl = {{"minovl", static_cast<double>(d.minovl)}};
  const std::vector<histmark_t> minseqlen = {{"minseqlen", static_cast<double>(d.minseqlen)}};
  const std::vector<histmark_t> minwing = {{"minwing", static_cast<double>(d.minwing)}};
  if (!final)
    return {
        {"identity", "Identity of the overlap lines read", "percent", &s.identity, minpci},
        {"overlap_length", "Length of the overlap lines read", "bases", &s.overlap_length, minovl},
        {"read_length", "Length of the FASTA reads", "bases", &s.read_length, minseqlen},
        {"overlaps_per_read_end", "Overlaps per read end after the load", "overlaps", &s.per_end,
         {}},
        {"best_wing_per_read_end", "Best wing per read end after the load", "bases", &s.end_wing,
         minwing},
    };
  return {
      {"identity", "Identity of the overlaps of the final output", "percent", &s.identity, minpci},
      {"overlap_length", "Length of the overlaps of the final output", "bases", &s.overlap_length,
       minovl},
      {"read_length", "Length of the reads of the final output", "bases", &s.read_length,
       minseqlen},
      {"overlaps_per_read_end", "Overlaps per read end in the final output", "overlaps",
       &s.per_end, {}},
      {"best_wing_per_read_end", "Best wing per read end in the final output", "bases",
       &s.end_wing, minwing},
  };
}
