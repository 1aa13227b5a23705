// The end lists of a PAF load. A record gives lines to two reads, and a read's lines
// are spread over the whole file, so its lists cannot be laid out block by block as
// a FALCON file's runs are, nor grow entry by entry without scattering them over the
// heap. The accepted lines are held in commit order, in buckets by range of reads,
// in blocks of memory from HugeAlloc; once every line is in, each bucket's lists are
// laid out, each list in one piece and the lists in read order, in the bucket's own
// blocks: the lists take no memory beside what held their lines, but for a list
// longer than a block.
#ifndef OVSIFT_PAFLISTS_H
#define OVSIFT_PAFLISTS_H

#include <cstdint>
#include <vector>

#include "readtable.h"

struct paflists_t {
  // One accepted line while held: its entry less the flag (every loaded entry is
  // undecided), and its list within its bucket, 2 x (read - the bucket's first) +
  // (1 for ovl5), in the bits above pci.
  struct held_t {
    int32_t id, len, wing;
    uint32_t tail;  // pci's 16 bits | list in the bucket << 16
  };
  struct bucket_t {
    std::vector<held_t *> blocks;
    uint32_t inlast = 0;  // lines in the last block
  };
  unsigned shift = 0;  // a read's bucket: its number >> shift (at most 14: 15 bits of list)
  std::vector<bucket_t> buckets;
  std::vector<uint32_t> count;  // lines of each list
};

// Entries that one block holds (64 kB).
const uint32_t kPafListBlockEntries = 4096;

// Ready for reads 0..max (more may come: the buckets and counts grow).
void PafListsInit(paflists_t *p, uint32_t max);

// Holds line `e` for the list of read `qid` at end 3 or 5, after
// those held so far.
void PafListsAdd(paflists_t *p, int32_t qid, int end, const ovlwith_t &e);

// Lays out every held line in the lists of `table` (which holds every read named),
// each list in file order; the lists must be empty. `p` is empty after.
void PafListsLayOut(paflists_t *p, seqovl_t *table);

#endif
