// Anchor regions: stretches of reads that are likely not repeated in the genome.
// The overlap load keeps only overlaps that touch them. They come from a file
// (one region a line: read, start, end, both ends inclusive) or are computed from
// the genome size by random slicing of the reads.
#ifndef OVSIFT_ANCHORS_H
#define OVSIFT_ANCHORS_H

#include <cstdint>
#include <vector>

#include "fasta_utils.h"
#include "ovlpass.h"
#include "readtable.h"

// Genome size in bases from a text such as 120000000, 120000K, 120M or 0.120G
// (suffix in either case). The suffix is removed from `text`; the rest is read with
// strtod, multiplied, and truncated.
uint64_t GetGenomeSize(char *text);

// GetGenomeSize for the command line: a text that is empty, not a number, followed
// by anything but one K/M/G suffix, or that gives less than one base, ends the process
// with status 1 and a message.
uint64_t GetGenomeSizeChecked(const char *text);

// Appends every region of `path` to the list of its read, in file order. Blank lines
// are skipped; a line without three integer fields, or naming a read outside 0..max,
// ends the process with status 1 and a message naming the file and line.
// With `names` (PAF), the read field is a read's name, looked up there; a name not
// among them is an error naming the file and the line.
void LoadAnchorRegions(const char *path, UT_array **regions, uint32_t max,
                       const readnames_t *names = nullptr);

// Writes every region, reads 0..max in order, as "%09lld\t%d\t%d\n". Returns the
// lines written.
// With `names` (PAF), each read is written by its name.
long long DumpAnchorRegions(const char *path, UT_array **regions, uint32_t max,
                            const readnames_t *names = nullptr);

// Computes the anchor regions into `regions`: reads sliced at random into slices of
// `slicex` expected coverage, overlaps loaded between reads of the same slice only,
// and every stretch of at least 302 bases that no such overlap covers becomes a
// region, trimmed by 50 at each end. Uses the table as scratch space and leaves it
// reset. `reads` are the FASTA records in file order.
void ComputeAnchorRegions(const std::vector<fastaread_t> &reads, seqovl_t *table, uint32_t max,
                          UT_array **regions, uint64_t genomesize, float slicex,
                          const ovlinput_t &input, const passopts_t &pass = passopts_t{});

// Number of slices for a nucleotide total, as ComputeAnchorRegions finds it (writes
// the coverage, warning and slice-count lines). Ends the process with status 1 when
// slicex is not a positive number or the count does not fit a slice number.
int SliceCount(uint64_t total, uint64_t genomesize, float slicex);

// Appends to `out` the regions of one read from its coverage mask (`mask[0..n-1]`
// is '1' where no overlap covers the read, 0 elsewhere).
void MaskToRegions(const char *mask, int32_t n, UT_array *out);

// 1 when some region of read `id` touches positions start..end.
int FindAnchor(UT_array **regions, int32_t id, int32_t start, int32_t end);

#endif
