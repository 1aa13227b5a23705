#include "generalbioinfo/pairwise.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/system.h"

namespace {

// Written once per step of the gapped traceback, word for word as log readers
// expect it (99 characters with the line feed).
const char kTracebackWarning[] =
    "WARNING: verifier qu'il ne faut pas sortir l'init de la boucle (cf "
    "PairwiseMatchGappedConcatTarget\n";

// Equal bytes match, and so do bytes 32 apart as signed codes (upper/lower case).
inline int BaseScore(char a, char b) {
  int d = (signed char)a - (signed char)b;
  return (d == 0 || d == 32 || d == -32) ? 1 : -1;
}

// The record's gap field is 16 bits wide; a longer walk saturates rather than wraps.
inline int16_t GapField(int gaps) { return (int16_t)(gaps > INT16_MAX ? INT16_MAX : gaps); }

// Every interior cell is written by the fill, so zeroing row 0 and column 0 leaves
// the matrix exactly as a full clear would.
void ClearBorder(int16_t **mat, int n, int m) {
  memset(mat[0], 0, (size_t)m * sizeof(int16_t));
  for (int i = 1; i < n; i++) mat[i][0] = 0;
}

bool TooLongForShortCells(size_t qlen, size_t tlen) {
  return qlen > ALIGN_MAX_SEQ_LEN || tlen > ALIGN_MAX_SEQ_LEN;
}

// Copies `name` into a record field of `cap` bytes, cut to fit with its terminator.
void CopyName(char *field, size_t cap, const char *name) {
  size_t n = strlen(name);
  if (n >= cap) n = cap - 1;
  memcpy(field, name, n);
  field[n] = '\0';
}

// Stores the best cell in the record. Without one (no match), writes the empty
// record, releases a matrix allocated by the aligner and returns false.
bool KeepEndCell(hsp_t *hsp, int qend, int tend, int16_t **M, int n, int16_t **callers) {
  hsp->qend = qend;
  hsp->tend = tend;
  if (qend != 0 && tend != 0) return true;
  InitHsp(hsp);
  if (callers == nullptr) FreeMatrixOfShort(M, n);
  return false;
}

}  // namespace

void MallocMatrixOfShort(int16_t ***mat, int rows, int cols) {
  int16_t **m = (int16_t **)malloc((size_t)(rows > 0 ? rows : 0) * sizeof(int16_t *));
  for (int r = 0; r < rows; r++) m[r] = (int16_t *)malloc((size_t)cols * sizeof(int16_t));
  *mat = m;
}

void FreeMatrixOfShort(int16_t **mat, int rows) {
  for (int r = 0; r < rows; r++) free(mat[r]);
  free(mat);
}

void MallocMatrixOfFloat(float ***mat, int rows, int cols) {
  float **m = (float **)malloc((size_t)(rows > 0 ? rows : 0) * sizeof(float *));
  for (int r = 0; r < rows; r++) m[r] = (float *)malloc((size_t)cols * sizeof(float));
  *mat = m;
}

void FreeMatrixOfFloat(float **mat, int rows) {
  for (int r = 0; r < rows; r++)
    if (mat[r] != nullptr) free(mat[r]);
  free(mat);
}

void PrintMat(int16_t **mat, const char *query, const char *target) {
  int n = (int)strlen(query) + 1, m = (int)strlen(target) + 1;
  fputs("    ", stderr);
  for (int c = 0; c < m; c++) fprintf(stderr, "%3d%c", c, c > 0 ? target[c - 1] : ' ');
  fputc('\n', stderr);
  for (int r = 0; r < n; r++) {
    fprintf(stderr, "%3d%c", r, r > 0 ? query[r - 1] : ' ');
    for (int c = 0; c < m; c++) fprintf(stderr, " %3d", mat[r][c]);
    fputc('\n', stderr);
  }
}

int PairwiseMatchUngapped(const char *query, const char *target, hsp_t *hsp, int16_t **mat) {
  size_t qlen = strlen(query), tlen = strlen(target);
  if (TooLongForShortCells(qlen, tlen)) {
    InitHsp(hsp);
    return 0;
  }
  int n = (int)qlen + 1, m = (int)tlen + 1;
  int16_t **M = mat;
  if (M == nullptr) MallocMatrixOfShort(&M, n, m);
  ClearBorder(M, n, m);

  int best = 0, qend = 0, tend = 0;
  for (int i = 1; i < n; i++) {
    const int16_t *prev = M[i - 1];
    int16_t *row = M[i];
    char qc = query[i - 1];
    for (int j = 1; j < m; j++) {
      int v = prev[j - 1] + BaseScore(qc, target[j - 1]);
      if (v < 0) v = -1;
      row[j] = (int16_t)v;
      if (v > best) {
        best = v;
        qend = i;
        tend = j;
      }
    }
  }
  if (!KeepEndCell(hsp, qend, tend, M, n, mat)) return 0;

  // The end cell is a match; walk the diagonal back to the cell whose predecessor
  // holds 0, counting mismatches on the way. Row 0 and column 0 hold 0, so the
  // bounds test changes nothing unless the matrix was overwritten during the call.
  int i = qend, j = tend;
  float mm = 0.0f;
  for (;;) {
    if (BaseScore(query[i - 1], target[j - 1]) < 0) mm += 1.0f;
    if (i == 1 || j == 1 || M[i - 1][j - 1] == 0) break;
    i--;
    j--;
  }
  hsp->qstart = i;
  hsp->tstart = j;
  hsp->len = qend - i + 1;
  hsp->mm = mm;
  hsp->gap = 0;
  hsp->strand = '+';
  hsp->pci = 100.0f * ((float)hsp->len - mm) / (float)hsp->len;
  if (mat == nullptr) FreeMatrixOfShort(M, n);
  return 1;
}

int PairwiseMatchGapped(const char *query, const char *target, hsp_t *hsp, int gappen,
                        int16_t **mat) {
  size_t qlen = strlen(query), tlen = strlen(target);
  if (TooLongForShortCells(qlen, tlen)) {
    InitHsp(hsp);
    return 0;
  }
  const int g = -abs((int)(int16_t)gappen);
  int n = (int)qlen + 1, m = (int)tlen + 1;
  int16_t **M = mat;
  if (M == nullptr) MallocMatrixOfShort(&M, n, m);
  ClearBorder(M, n, m);

  // Scores stay within [-1, 32766]: the sums are formed in int and always fit the
  // cell once floored.
  int best = 0, qend = 0, tend = 0;
  for (int i = 1; i < n; i++) {
    const int16_t *prev = M[i - 1];
    int16_t *row = M[i];
    char qc = query[i - 1];
    int left = 0;
    for (int j = 1; j < m; j++) {
      int v = prev[j - 1] + BaseScore(qc, target[j - 1]);
      int vu = prev[j] + g, vl = left + g;
      if (vu > v) v = vu;
      if (vl > v) v = vl;
      if (v < -1) v = -1;
      row[j] = (int16_t)v;
      left = v;
      if (v > best) {
        best = v;
        qend = i;
        tend = j;
      }
    }
  }
  if (!KeepEndCell(hsp, qend, tend, M, n, mat)) return 0;

  // b counts the non-matching steps still allowed since the last match; the
  // alignment starts at the last match met (si, sj are 0-based there).
  int i = qend, j = tend, b = 0, si = 0, sj = 0, gaps = 0;
  float mm = 0.0f;
  while (i > 0 && j > 0) {
    int v = M[i][j];
    int s = BaseScore(query[i - 1], target[j - 1]);
    if (v == M[i - 1][j - 1] + s) {
      i--;
      j--;
      if (s > 0) {
        b = 5;
        si = i;
        sj = j;
      } else {
        mm += 1.0f;
        b--;
      }
    } else if (v - g == M[i][j - 1]) {
      j--;
      gaps++;
      b--;
    } else if (v - g == M[i - 1][j]) {
      i--;
      gaps++;
      b--;
    } else {
      // Unreachable with the recurrence above: the matrix was changed under us.
      fprintf(stderr, "PairwiseMatchGapped PB %d,%d = %d\n", i, j, v);
      ExitProcess(1);
    }
    fputs(kTracebackWarning, stderr);
    if (M[i][j] <= 0 || b == -1) break;
  }
  hsp->qstart = si + 1;
  hsp->tstart = sj + 1;
  hsp->len = qend - hsp->qstart + 1;
  hsp->mm = mm;
  hsp->gap = GapField(gaps);
  hsp->strand = '+';
  hsp->pci = (((float)hsp->len - mm) - (float)gaps) * 100.0f / (float)hsp->len;
  if (mat == nullptr) FreeMatrixOfShort(M, n);
  return 1;
}

void InitHsp(hsp_t *hsp) {
  hsp->mm = 99999.0f;
  hsp->gap = 32767;
  hsp->evalue = 1.0;
  hsp->score = 0.0f;
  hsp->pci = 0.0f;
  hsp->qend = 0;
  hsp->tstart = 0;
  hsp->tend = 0;
  hsp->len = 0;
  hsp->strand = '+';
}

void PrintHsp(const hsp_t *hsp) {
  fprintf(stderr,
          "mm=%.2f, gap=%d, pci=%.2f, qstart=%d, qend=%d, tstart=%d, tend=%d len=%d "
          "strand=%c\n",
          hsp->mm, hsp->gap, hsp->pci, hsp->qstart, hsp->qend, hsp->tstart, hsp->tend,
          hsp->len, hsp->strand);
}

void ParseAALNLine(const char *line, int queryfirst, hsp_t *hsp) {
  // Names are scanned whole into buffers as long as the line, then cut to the
  // record's width, so that a long name cannot spill into the following fields.
  size_t cap = strlen(line) + 1;
  char *name1 = (char *)malloc(cap), *name2 = (char *)malloc(cap);
  int start1 = 0, end1 = 0, start2 = 0, end2 = 0;
  char orient = 0;
  float frac = 0.0f, mm = 0.0f, score = 0.0f;
  int got = sscanf(line, "%s %d %d %s %d %d %c %f %f %f", name1, &start1, &end1, name2,
                   &start2, &end2, &orient, &frac, &mm, &score);
  (void)orient;  // the orientation character is read past and not kept
  char *n1 = queryfirst == 1 ? hsp->qname : hsp->tname;
  char *n2 = queryfirst == 1 ? hsp->tname : hsp->qname;
  int32_t *s1 = queryfirst == 1 ? &hsp->qstart : &hsp->tstart;
  int32_t *e1 = queryfirst == 1 ? &hsp->qend : &hsp->tend;
  int32_t *s2 = queryfirst == 1 ? &hsp->tstart : &hsp->qstart;
  int32_t *e2 = queryfirst == 1 ? &hsp->tend : &hsp->qend;
  // sscanf assigns in order: the first `got` fields are the ones present.
  if (got >= 1) CopyName(n1, sizeof hsp->qname, name1);
  if (got >= 2) *s1 = start1;
  if (got >= 3) *e1 = end1;
  if (got >= 4) CopyName(n2, sizeof hsp->qname, name2);
  if (got >= 5) *s2 = start2;
  if (got >= 6) *e2 = end2;
  if (got >= 8) hsp->pci = frac * 100.0f;
  if (got >= 9) hsp->mm = mm;
  if (got >= 10) hsp->score = score;
  hsp->evalue = 0.0;
  hsp->gap = 0;
  hsp->strand = '+';
  hsp->len = hsp->qend - hsp->qstart + 1;
  free(name1);
  free(name2);
}

char *RevCompSeq(const char *seq) {
  size_t n = strlen(seq);
  char *rc = (char *)malloc(n + 1);
  for (size_t p = 0; p < n; p++) {
    char c = seq[n - 1 - p];
    switch (c) {
      case 'A': case 'a': c = 'T'; break;
      case 'C': case 'c': c = 'G'; break;
      case 'G': case 'g': c = 'C'; break;
      case 'T': case 't': c = 'A'; break;
      default: break;
    }
    rc[p] = c;
  }
  rc[n] = '\0';
  return rc;
}

void AssertKmerEncoding(void) {}
