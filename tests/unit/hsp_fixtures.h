// Alignment records for the aligner tests: a record with recognisable values, to see
// what a call changes, and the check of the empty record.
#ifndef OVSIFT_TESTS_HSP_FIXTURES_H
#define OVSIFT_TESTS_HSP_FIXTURES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "generalbioinfo/pairwise.h"

inline hsp_t Sentinel() {
  hsp_t h;
  memset(&h, 0, sizeof h);
  h.mm = -5.0f;
  h.gap = -6;
  h.evalue = 7.5;
  h.score = 8.5f;
  h.pci = -9.0f;
  strcpy(h.qname, "oldq");
  strcpy(h.tname, "oldt");
  h.qstart = 111;
  h.qend = 112;
  h.tstart = 113;
  h.tend = 114;
  h.len = 115;
  h.strand = '?';
  return h;
}

// The empty record; `qstart` is left as it was (111 in a Sentinel).
inline void ExpectEmptyRecord(const hsp_t &h, int32_t qstart = 111) {
  EXPECT_FLOAT_EQ(h.mm, 99999.0f);
  EXPECT_EQ(h.gap, 32767);
  EXPECT_DOUBLE_EQ(h.evalue, 1.0);
  EXPECT_FLOAT_EQ(h.score, 0.0f);
  EXPECT_FLOAT_EQ(h.pci, 0.0f);
  EXPECT_EQ(h.qstart, qstart);
  EXPECT_EQ(h.qend, 0);
  EXPECT_EQ(h.tstart, 0);
  EXPECT_EQ(h.tend, 0);
  EXPECT_EQ(h.len, 0);
  EXPECT_EQ(h.strand, '+');
}

#endif
