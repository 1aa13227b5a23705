// What a whole-table stage gets from the driver besides the table, and what it
// gives back.
#ifndef OVSIFT_STAGECTX_H
#define OVSIFT_STAGECTX_H

#include "removals.h"

struct stagectx_t {
  int threads = 1;                 // threads over ranges of reads; 1: in identifier order
  removals_t *removals = nullptr;  // the removal record, or null when nothing asks for it
  bool trace = true;               // validation writes its line per overlap (--quiet: not)
};

// What a stage removed: the overlaps its rules removed (length set to 0), the reads its
// read rules removed (status set to -1; the reads that a compaction removes show in
// its count of survivors), and the reads that survive its closing compaction (-1 for a
// stage that does not end with one; 0 when none survives: the run stops there), and
// whether that compaction left the lists clean (CompressListOfOverlaps). A stage that
// removes no read and only sets lengths to 0 may say how many of those overlaps were
// held (of a read held, with a partner held): the table's counts after it follow from
// those before it. A closing compaction also says the overlaps left in the lists of the
// reads that survive it (`held`), which a clean one makes the table's held overlaps.
struct stagedone_t {
  long long overlaps = 0;
  long long reads = 0;
  int live = -1;
  bool clean = false;
  long long held = -1;
  long long held_dropped = -1;  // -1: not said
};

#endif
