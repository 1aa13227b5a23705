// The read table: one record per read identifier, indexed directly by it, with the
// overlaps that reach each end of the read; beside it, the anchor regions of each
// read. Records are plain so that the growable arrays may copy and sort them bytewise.
#ifndef OVSIFT_READTABLE_H
#define OVSIFT_READTABLE_H

#include <cstdint>
#include <vector>

#include "general/system.h"
#define utarray_oom() OutOfMemory("an overlap or region list")
#include <utarray.h>

// An end list of a read: `i` overlaps held in `d`, room for `n`. 16 bytes, two per
// read: the headers of every list stand in one array that the stages walk through.
struct ovllist_t {
  unsigned i;
  unsigned n;
  char *d;
};

// One overlap of a read (the query) with a partner read (the target).
// 16 bytes: the lists hold one per loaded line, and every stage reads them through.
struct ovlwith_t {
  int32_t id;   // target read identifier
  int32_t len;  // overlap length on the query (query end - query start); 0 = removed
  union {
    int32_t wing;   // target length + target start - target end, capped at len
    int32_t start;  // in the lists of a coverage load (which no stage reads): query start
  };
  int16_t pci;    // identity x 100, truncated (hundredths of a percent)
  int8_t flag;    // kUndecided, kSelected or kRejected
  int8_t spare;   // 0
};
static_assert(sizeof(ovlwith_t) == 16, "four entries to a cache line");

// The status of a read.
const int16_t kInPlay = 0;       // not removed
const int16_t kRemoved = -1;     // removed
const int16_t kPassedWings = 2;  // passed the wing check (a container that may remove others)

// The flag of an overlap record in validation.
const int8_t kUndecided = 0;
const int8_t kSelected = 1;
const int8_t kRejected = -1;

// One read.
struct seqovl_t {
  ovllist_t *ovl5;   // overlaps reaching the read's first base (query start 0), end "5"
  ovllist_t *ovl3;   // overlaps reaching its last base (query end = query length), end "3"
  int16_t bestpci3;  // highest pci loaded into ovl3
  int16_t bestpci5;  // highest pci loaded into ovl5
  int32_t wing3;     // wing of the right end (wing check)
  int32_t wing5;     // wing of the left end
  int32_t qlen;      // query length of the last line accepted for this read
  int32_t seqlen;    // read length; 0 = no overlap loaded, the read is ignored
  int16_t status;    // kInPlay, kRemoved, or kPassedWings
  int16_t slice;     // anchor computation slice, -1 otherwise
};

// An anchor region on a read, both ends inclusive.
struct region_t {
  int32_t start;
  int32_t end;
};

// One FASTA record as loaded by LoadFastafile.
struct fastaseq_t {
  char name[255];  // identifier: header text after '>' up to the first space
  char *seq;       // sequence, owned; null when the record has none
};

extern const UT_icd region_t_icd;
extern const UT_icd linkcov_icd;  // 8-byte elements; no stage uses it

// Allocate mode (allocate != 0): every record 0..max gets empty end lists, zeroed
// fields, slice -1, and regions[N] an empty region list. Reset mode: the same, but
// the end lists are only cleared and the regions kept. Neither touches qlen.
// The array headers of allocate mode come from three blocks allocated here; a
// failed allocation ends the process with exit status 255.
void InitDataStruct(seqovl_t *table, UT_array **regions, uint32_t max, int allocate,
                    int threads = 1);

// Bytes that NewReadTable needs for identifiers 0..max, with or without the region
// lists.
uint64_t ReadTableBytes(uint32_t max, bool with_regions = true);

// Allocates the table and the region lists for identifiers 0..max and initialises
// them (allocate mode). A run without anchor regions asks for no region lists
// (with_regions false: *regions is null), a quarter of the table's memory. When the
// memory cannot be had (it passes the machine's physical memory, or an allocation
// fails) prints a message naming max and the bytes asked for, and ends the process
// with status 1.
void NewReadTable(uint32_t max, seqovl_t **table, UT_array ***regions, bool with_regions = true,
                  int threads = 1);

// Makes room in the table (and the region lists, if any) for identifiers up to
// `newmax` > `oldmax`: the records move to a new table, the new ones initialised, and
// the old table's memory is given back. Ends the process like NewReadTable when the
// memory cannot be had.
void GrowReadTable(uint32_t oldmax, uint32_t newmax, seqovl_t **table, UT_array ***regions);

// Typed access to the elements of an end list and of a region list: the one place
// where the arrays' untyped storage is cast.
inline ovlwith_t *OvlData(ovllist_t *list) { return reinterpret_cast<ovlwith_t *>(list->d); }
inline const ovlwith_t *OvlData(const ovllist_t *list) {
  return reinterpret_cast<const ovlwith_t *>(list->d);
}
inline unsigned OvlCount(const ovllist_t *list) { return list->i; }
// No entry; the storage is kept.
inline void OvlListClear(ovllist_t *list) { list->i = 0; }
inline const region_t *RegionData(const UT_array *list) {
  return reinterpret_cast<const region_t *>(list->d);
}
inline unsigned RegionCount(const UT_array *list) { return list->i; }

// Appends `count` entries held in `run`, memory from HugeAlloc (general/hugemem.h):
// an empty list adopts it as its own (no copy), any other list copies the entries
// (and moves to heap storage of its own when it grows).
void OvlListTakeRun(ovllist_t *list, ovlwith_t *run, unsigned count);

// Appends one entry (heap storage, growing as OvlListTakeRun's does).
void OvlListPush(ovllist_t *list, const ovlwith_t &e);

// Moves the end lists of every read in play (present, not removed) into one piece of
// memory from HugeAlloc, in read order, each list whole and its entries as they were.
// Once most reads are removed their lists lie scattered over all the memory that the
// load filled, and each later pass, which looks up its partners' lists, waits on
// memory at nearly every entry; packed, they fit in the caches. The lists of removed
// reads are left as they are.
void PackLists(seqovl_t *table, uint32_t max);

// A byte per read 0..max, 1 for a removed read: the statuses that a pass over the
// lists looks up for every partner, in memory that stays in the cache where the
// table's records, looked up all over the table, do not. Made on `threads` threads.
std::vector<uint8_t> RemovedMarks(const seqovl_t *table, uint32_t max, int threads);

#endif
