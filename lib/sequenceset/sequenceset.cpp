/*
 * Stores heap copies of sequences in a table of slots, hands them out, deletes them and
 * lower-cases stretches in place. MallocSeqSet must run before the slots are used, and
 * DeleteSequenceSet with purge 0 ends the table's life. The setters create entries through
 * NewEntry, whole entries are released through FreeEntry, and SelectText maps a kind to a text
 * field for both reading and lower-casing.
 */
#include "sequenceset/sequenceset.h"

#include <cstdlib>
#include <cstring>

#include "general/system.h"

namespace {

char *CopySeq(const char *text) {
  if (text == nullptr) return nullptr;
  char *copy = strdup(text);
  if (copy == nullptr) Fatal("SequenceSet: out of memory");
  return copy;
}

// Zeroed memory leaves both texts null, so the entry can go to FreeEntry before either is set.
seqrec_t *NewEntry() {
  seqrec_t *e = static_cast<seqrec_t *>(calloc(1, sizeof(seqrec_t)));
  if (e == nullptr) Fatal("SequenceSet: out of memory");
  e->status = '0';
  return e;
}

void FreeEntry(seqrec_t *e) {
  if (e == nullptr) return;
  free(e->seq);
  free(e->seqLR);
  free(e);
}

// Hands back the field's address: null means no entry or no such kind, while a pointer to a null
// field means the text itself is absent.
char **SelectText(seqrec_t *e, int kind) {
  if (e == nullptr) return nullptr;
  if (kind == SEQKIND_SEQ || kind == SEQKIND_SEQ1) return &e->seq;
  if (kind == SEQKIND_SEQLR) return &e->seqLR;
  return nullptr;
}

}  // namespace

int MallocSeqSet(seqrec_t ***set, uint32_t count) {
  // count + 1 computed in size_t: a count of 2^32 - 1 must not wrap to 0 slots.
  size_t slots = static_cast<size_t>(count) + 1;
  seqrec_t **s = static_cast<seqrec_t **>(calloc(slots, sizeof(seqrec_t *)));
  if (s == nullptr) Fatal("SequenceSet: out of memory");
  *set = s;
  return 1;
}

uint64_t GetSequenceSetCount(seqrec_t **set, uint32_t count, int mode) {
  uint64_t n = 0;
  // The 64-bit index lets the loop end when count is 4294967295; a 32-bit one would wrap to 0 and
  // stay within the bound.
  for (uint64_t i = 0; i <= count; i++) {
    const seqrec_t *e = set[i];
    if (e == nullptr) continue;
    switch (mode) {
      case 0: n += e->status == '0'; break;
      case 1: n += e->status == '1'; break;
      case 2: n += e->seqLR != nullptr; break;
      case 4: n += e->status == '5'; break;
      default: return 0;
    }
  }
  return n;
}

void DeleteSequenceSet(seqrec_t ***set, uint32_t count, int purge) {
  seqrec_t **s = *set;
  if (s == nullptr) return;
  for (uint64_t i = 0; i <= count; i++) {
    if (s[i] == nullptr || (purge != 0 && s[i]->status != '1')) continue;
    FreeEntry(s[i]);
    s[i] = nullptr;
  }
  if (purge == 0) {
    free(s);
    *set = nullptr;
  }
}

void SetSeq(seqrec_t **set, uint32_t i, const char *text) {
  // Copied before the old entry is released, so text may point into the very sequence being
  // replaced.
  char *copy = CopySeq(text);
  FreeEntry(set[i]);
  set[i] = NewEntry();
  set[i]->seq = copy;
}

void SetSeqLR(seqrec_t **set, uint32_t i, const char *text) {
  char *copy = CopySeq(text);
  if (set[i] == nullptr) set[i] = NewEntry();
  free(set[i]->seqLR);
  set[i]->seqLR = copy;
}

char *GetSeq(seqrec_t **set, uint32_t i) { return GetSeqHub(set, i, SEQKIND_SEQ); }

char *GetSeqLR(seqrec_t **set, uint32_t i) { return GetSeqHub(set, i, SEQKIND_SEQLR); }

char *GetSeqHub(seqrec_t **set, uint32_t i, int kind) {
  char **text = SelectText(set[i], kind);
  return text != nullptr ? *text : nullptr;
}

int SetSeqStatus(seqrec_t **set, uint32_t i, char status) {
  if (set[i] == nullptr || set[i]->status == status) return 0;
  set[i]->status = status;
  return 1;
}

void DelSeq(seqrec_t **set, uint32_t i, int keep) {
  seqrec_t *e = set[i];
  if (e == nullptr) return;
  free(e->seq);
  // Nulled because FreeEntry frees seq again below, and because a kept entry must not hold a
  // dangling pointer.
  e->seq = nullptr;
  if (keep != 0) return;
  FreeEntry(e);
  set[i] = nullptr;
}

void DelSeqLR(seqrec_t **set, uint32_t i) {
  seqrec_t *e = set[i];
  if (e == nullptr) return;
  free(e->seqLR);
  e->seqLR = nullptr;
}

void DelSeqHub(seqrec_t **set, uint32_t i, int kind) {
  if (kind == SEQKIND_SEQ || kind == SEQKIND_SEQ1)
    DelSeq(set, i, 0);
  else if (kind == SEQKIND_SEQLR)
    DelSeqLR(set, i);
}

void LowerCase(seqrec_t **set, uint32_t i, int start, int end, char strand, int kind) {
  char **text = SelectText(set[i], kind);
  if (text == nullptr || *text == nullptr) return;
  char *s = *text;
  // 64-bit positions: mirroring extreme int arguments must not overflow.
  int64_t len = static_cast<int64_t>(strlen(s));
  int64_t from = start, to = end;
  if (strand == '-') {
    // The two ends swap roles when mirrored: with len 10, start 2 and end 4 become from 7 and to
    // 9.
    from = len - end + 1;
    to = len - start + 1;
  }
  if (from < 1) from = 1;
  if (to > len) to = len;
  for (int64_t p = from; p <= to; p++) {
    // Signed reading on purpose: bytes of 128 or more count as small and are raised
    // (wrapping) like the upper-case letters.
    if (static_cast<signed char>(s[p - 1]) <= 'T')
      s[p - 1] = static_cast<char>(static_cast<unsigned char>(s[p - 1]) + 32);
  }
}
