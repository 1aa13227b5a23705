#include "paflists.h"

#include <algorithm>

#include "general/hugemem.h"
#include "general/system.h"

namespace {

static_assert(sizeof(paflists_t::held_t) == sizeof(ovlwith_t),
              "a block holds held lines first, then the entries laid out in their place");

// About this many buckets: a bucket's lines are copied aside while its lists are laid
// out, a small part of all the lines. A bucket spans at most 2^kMaxShift reads, whose
// lists a held line names in 15 bits.
const unsigned kBucketBits = 6;
const unsigned kMaxShift = 14;

paflists_t::held_t *NewBlock() {
  void *b = HugeAlloc(kPafListBlockEntries * sizeof(paflists_t::held_t));
  if (b == nullptr) OutOfMemory("the overlap lists");
  return static_cast<paflists_t::held_t *>(b);
}

}  // namespace

void PafListsInit(paflists_t *p, uint32_t max) {
  unsigned bits = 0;
  while (bits < 32 && (static_cast<uint64_t>(max) >> bits) != 0) bits++;
  p->shift = bits > kBucketBits ? std::min(bits - kBucketBits, kMaxShift) : 0;
  p->buckets.assign((max >> p->shift) + 1, paflists_t::bucket_t());
  p->count.assign(2 * (static_cast<size_t>(max) + 1), 0);
}

void PafListsAdd(paflists_t *p, int32_t qid, int end, const ovlwith_t &e) {
  const uint32_t read = static_cast<uint32_t>(qid);
  const uint32_t list = 2 * read + (end == 5 ? 1 : 0);
  if (list >= p->count.size()) p->count.resize(static_cast<size_t>(list) + 2, 0);
  if (++p->count[list] == UINT32_MAX) OutOfMemory("an overlap list");
  const size_t b = read >> p->shift;
  if (b >= p->buckets.size()) p->buckets.resize(b + 1);
  paflists_t::bucket_t &k = p->buckets[b];
  if (k.blocks.empty() || k.inlast == kPafListBlockEntries) {
    k.blocks.push_back(NewBlock());
    k.inlast = 0;
  }
  const uint32_t local = list - 2 * (static_cast<uint32_t>(b) << p->shift);
  const uint32_t tail = static_cast<uint16_t>(e.pci) | local << 16;
  k.blocks.back()[k.inlast++] = {e.id, e.len, e.wing, tail};
}

void PafListsLayOut(paflists_t *p, seqovl_t *table) {
  std::vector<paflists_t::held_t> aside;
  std::vector<ovlwith_t *> at;  // where each list of the bucket goes next
  for (size_t b = 0; b < p->buckets.size(); b++) {
    paflists_t::bucket_t &k = p->buckets[b];
    if (k.blocks.empty()) continue;
    // The bucket's lines aside, in commit order; its blocks take the lists.
    aside.clear();
    for (size_t i = 0; i < k.blocks.size(); i++) {
      const paflists_t::held_t *h = k.blocks[i];
      aside.insert(aside.end(), h, h + (i + 1 == k.blocks.size() ? k.inlast : kPafListBlockEntries));
    }
    const size_t first = 2 * (b << p->shift);
    const size_t last = std::min(p->count.size(), 2 * ((b + 1) << p->shift));
    at.assign(last - first, nullptr);
    // Each list in one piece: in the block where the one before ended, else at the
    // start of the next; a list longer than a block gets memory of its own.
    size_t block = 0, pos = 0;
    for (size_t list = first; list < last; list++) {
      const uint32_t c = p->count[list];
      if (c == 0) continue;
      if (c > kPafListBlockEntries) {
        void *own = HugeAlloc(static_cast<size_t>(c) * sizeof(ovlwith_t));
        if (own == nullptr) OutOfMemory("the overlap lists");
        at[list - first] = static_cast<ovlwith_t *>(own);
        continue;
      }
      if (pos + c > kPafListBlockEntries) {
        block++;
        pos = 0;
      }
      if (block == k.blocks.size()) k.blocks.push_back(NewBlock());
      at[list - first] = reinterpret_cast<ovlwith_t *>(k.blocks[block]) + pos;
      pos += c;
    }
    for (const paflists_t::held_t &h : aside) {
      ovlwith_t &e = *at[h.tail >> 16]++;
      e.id = h.id;
      e.len = h.len;
      e.wing = h.wing;
      e.pci = static_cast<int16_t>(h.tail & 0xFFFF);
      e.flag = kUndecided;
      e.spare = 0;
    }
    // Each cursor now stands at the end of its list.
    for (size_t list = first; list < last; list++) {
      const uint32_t c = p->count[list];
      if (c == 0) continue;
      seqovl_t &q = table[list / 2];
      OvlListTakeRun(list % 2 == 0 ? q.ovl3 : q.ovl5, at[list - first] - c, c);
    }
    // Blocks that the lists left unused (lists taken out to memory of their own).
    for (size_t i = pos == 0 ? block : block + 1; i < k.blocks.size(); i++)
      HugeRelease(k.blocks[i], kPafListBlockEntries * sizeof(paflists_t::held_t));
    std::vector<paflists_t::held_t *>().swap(k.blocks);
    k.inlast = 0;
  }
  p->buckets.clear();
  std::vector<uint32_t>().swap(p->count);
}
