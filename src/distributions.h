// The run's distributions, for choosing --minpci, --minovl, --minseqlen and
// --minwing: at loading, the overlap lines read (by identity and overlap length), the
// reads of the FASTA file (by length) and the read ends after the load (by the
// overlaps filed there, and by their best wing); at the end of the run, the same of
// what the final output holds. Each is a histogram of fixed bins (histogram.h), shown
// with the thresholds that cut it.
#ifndef OVSIFT_DISTRIBUTIONS_H
#define OVSIFT_DISTRIBUTIONS_H

#include <cstdint>
#include <vector>

#include "fasta_utils.h"
#include "histogram.h"
#include "readtable.h"

// The four distributions at one point of the run.
struct histset_t {
  histogram_t identity = HistNew(HIST_IDENTITY);   // overlaps by identity
  histogram_t overlap_length = HistNew(HIST_LOG);  // overlaps by length on the query
  histogram_t read_length = HistNew(HIST_LOG);     // reads by length
  histogram_t per_end = HistNew(HIST_LOG);         // read ends (two per read) by overlaps
  histogram_t end_wing = HistNew(HIST_LOG);        // read ends by their best wing, the
                                                   // value the wing check compares
  histset_t &operator+=(const histset_t &o);
};

// The distributions of a run and the thresholds drawn on them.
struct rundists_t {
  histset_t loading;  // identity, overlap_length: every overlap line read (blank and
                      // marker lines aside); read_length: every FASTA record;
                      // per_end, end_wing: the lists of every read with a
                      // loaded overlap
  histset_t final;    // overlaps, reads and read ends that the final output holds
  bool have_final = false;
  float minpci = 0;
  int minovl = 0;
  int minseqlen = 0;
  int minwing = 0;
};

// Counts the length of every FASTA record into h.
void DistFastaReads(const std::vector<fastaread_t> &reads, histogram_t *h);

// Counts, for every read with a loaded overlap (seqlen != 0), the entries of its 3'
// list and those of its 5' list into s->per_end, and the best wing of each end (the
// wing check's InitWingsOneEnd, partners removed at loading left out) into
// s->end_wing: two values per read in each.
void DistLoadedEnds(const seqovl_t *table, uint32_t max, int threads, histset_t *s);

// What the table holds as a dump written now would copy it: the reads in play
// (seqlen != 0, not removed) by their length (the query length of their overlap
// lines, which --minseqlen was compared with), their overlaps of positive length
// whose partner is in play (by identity and by length), and their two ends by those
// overlaps and by their best wing (InitWingsOneEnd).
histset_t DistHeld(const seqovl_t *table, uint32_t max, int threads);

// The histograms of one point (`final` or loading) with their names, titles, units
// and thresholds, in the order a report shows them.
std::vector<histview_t> DistViews(const rundists_t &d, bool final);

#endif
