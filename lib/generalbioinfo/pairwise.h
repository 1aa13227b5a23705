// Local alignment of two nucleotide sequences held as text: without gaps, and with
// a linear gap penalty. Both report their best-scoring segment pair in an hsp_t.
// Around them: score-matrix allocation and printing, reverse complement, and the
// reading of a ten-field alignment text line (AALN line) into an hsp_t.
//
// Two bytes match when they are equal or when their codes, read as signed bytes,
// differ by exactly 32 (so upper and lower case of a letter match). A match scores
// +1, a mismatch -1; no cell falls below -1.
//
// The aligners keep scores and positions in 16-bit cells: a query or target may
// hold at most ALIGN_MAX_SEQ_LEN characters. Longer sequences are refused (result
// 0, empty record) without touching the matrix.
#ifndef OVSIFT_GENERALBIOINFO_PAIRWISE_H
#define OVSIFT_GENERALBIOINFO_PAIRWISE_H

#include <cstdint>

enum { ALIGN_MAX_SEQ_LEN = 32766 };  // longest sequence the 16-bit aligners take

// One alignment result (a high-scoring segment pair). Positions are 1-based and
// inclusive.
struct hsp_t {
  float mm;         // mismatching aligned positions
  int16_t gap;      // gap steps; each skipped query or target position counts one
  double evalue;    // 1.0 in an empty record, 0.0 once an AALN line is read
  float score;      // 0.0 in an empty record; tenth field of an AALN line
  float pci;        // percent identity, 0-100
  char qname[100];  // query name, NUL-terminated (AALN lines only)
  char tname[100];  // target name, NUL-terminated (AALN lines only)
  int32_t qstart;   // first aligned query position
  int32_t qend;     // last aligned query position; 0 = no alignment
  int32_t tstart;   // first aligned target position
  int32_t tend;     // last aligned target position
  int32_t len;      // qend - qstart + 1, the span on the query
  char strand;      // always '+' as written by the aligners and the AALN reader
};

// Allocates a matrix of `rows` separately allocated rows of `cols` 16-bit cells
// into *mat; contents undefined. Allocation failures are not detected.
void MallocMatrixOfShort(int16_t ***mat, int rows, int cols);

// Releases the `rows` rows of `mat`, then its row array.
void FreeMatrixOfShort(int16_t **mat, int rows);

// As MallocMatrixOfShort, with 32-bit float cells.
void MallocMatrixOfFloat(float ***mat, int rows, int cols);

// Releases every non-null row among the first `rows` of `mat`, then its row array.
void FreeMatrixOfFloat(float **mat, int rows);

// Writes the (strlen(query) + 1) x (strlen(target) + 1) top-left part of `mat` on
// standard error: a header of target indices and characters, then one line per
// query index with its character and the row's cells. Index 0, which has no
// character, is shown with a blank.
void PrintMat(int16_t **mat, const char *query, const char *target);

// Best ungapped local alignment of `query` against `target`. `mat` is null or holds
// at least strlen(query) + 1 rows of strlen(target) + 1 cells; that part is cleared
// and left holding the scores. A null `mat` is allocated and released here.
// Returns 1 and fills the positions, mm, gap (0), len, pci and strand of *hsp;
// evalue, score and the names are left alone. Returns 0 with the empty record
// (see InitHsp) when nothing matches or a sequence is longer than
// ALIGN_MAX_SEQ_LEN. Of equally good segments, the one whose end comes first in
// row-major order (query end, then target end) wins.
int PairwiseMatchUngapped(const char *query, const char *target, hsp_t *hsp, int16_t **mat);

// Best local alignment with a linear gap penalty of |gappen| per skipped position
// (absolute value of the low 16 bits; the sign does not matter). Matrix, results
// and refusals as for PairwiseMatchUngapped. The traceback prefers the diagonal,
// then skipping a target position, then skipping a query position, and stops on
// entering a cell of score 0 or less, or after the sixth consecutive non-matching
// step following a match: the alignment starts at the last match, while mm and
// gap count every step walked; pci = ((len - mm) - gap) * 100 / len. Each
// traceback step writes a WARNING line on standard error. A matrix that the score
// recurrence cannot explain (corrupted during the call) ends the process with
// "PairwiseMatchGapped PB i,j = v" and status 1.
int PairwiseMatchGapped(const char *query, const char *target, hsp_t *hsp, int gappen,
                        int16_t **mat);

// Writes the empty record: mm 99999, gap 32767, evalue 1.0, score 0.0, pci 0.0,
// qend = tstart = tend = len = 0, strand '+'. qstart and the names are kept.
void InitHsp(hsp_t *hsp);

// Writes one line on standard error with mm, gap, pci, positions, len and strand.
void PrintHsp(const hsp_t *hsp);

// Reads an AALN line "name start end name start end c fraction mm score". With
// `queryfirst` 1 the first triple is the query's and the second the target's; any
// other value swaps them. The fraction becomes pci in percent. Then evalue = 0.0,
// gap = 0, strand '+', len = qend - qstart + 1. A field missing from the line
// leaves the record's value as it was; names are cut to 99 characters.
void ParseAALNLine(const char *line, int queryfirst, hsp_t *hsp);

// Returns a new string (release with free()) holding the reverse complement of
// `seq`: A/a, C/c, G/g, T/t become upper-case T, G, C, A; other bytes are copied
// unchanged.
char *RevCompSeq(const char *seq);

// Kept for programs that call it; checks nothing.
void AssertKmerEncoding(void);

#endif
