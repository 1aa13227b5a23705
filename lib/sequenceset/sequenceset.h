// Sequence sets: a directly indexed table of sequences. Slot i is null or holds one
// entry with a main sequence, an optional second ("LR") sequence and a one-character
// status. A set of count has count + 1 slots, 0..count, and every routine that walks
// it visits them all. The set owns its entries and an entry its texts.
//
// No routine checks an index against the count: the caller keeps indices within
// 0..count. Allocation failures end the process with status 1.
#ifndef OVSIFT_SEQUENCESET_SEQUENCESET_H
#define OVSIFT_SEQUENCESET_SEQUENCESET_H

#include <cstdint>

struct seqrec_t {
  char *seq;    // main sequence, NUL-terminated; may be null
  char status;  // '0' when created; other values are the caller's
  char *seqLR;  // second sequence, NUL-terminated; may be null
};

// Selector of GetSeqHub, DelSeqHub and LowerCase: 0 or 1 select seq, 2 selects seqLR,
// any other value selects nothing.
enum { SEQKIND_SEQ = 0, SEQKIND_SEQ1 = 1, SEQKIND_SEQLR = 2 };

// Allocates count + 1 null slots into *set; returns 1.
int MallocSeqSet(seqrec_t ***set, uint32_t count);

// Number of entries of slots 0..count that satisfy `mode`: 0 status '0', 1 status
// '1', 2 a second sequence present, 4 status '5'. Any other mode counts nothing.
uint64_t GetSequenceSetCount(seqrec_t **set, uint32_t count, int mode);

// With purge 0: releases every entry and the slot array and sets *set to null.
// Otherwise releases only the entries whose status is '1' and empties their slots.
// A null set is left alone.
void DeleteSequenceSet(seqrec_t ***set, uint32_t count, int purge);

// Replaces slot i by a new entry holding a copy of `text` (or null) as its main
// sequence, no second sequence and status '0'; a previous entry is released whole.
void SetSeq(seqrec_t **set, uint32_t i, const char *text);

// Stores a copy of `text` (or null) as slot i's second sequence, releasing the
// previous one; an empty slot first gets an entry with no main sequence and status
// '0'. The main sequence and status are kept.
void SetSeqLR(seqrec_t **set, uint32_t i, const char *text);

// The main / second / `kind`-selected sequence of slot i (owned by the entry), or
// null for an empty slot or a kind that selects nothing.
char *GetSeq(seqrec_t **set, uint32_t i);
char *GetSeqLR(seqrec_t **set, uint32_t i);
char *GetSeqHub(seqrec_t **set, uint32_t i, int kind);

// Sets slot i's status; returns 1 when it changed, 0 for an empty slot or the same
// status.
int SetSeqStatus(seqrec_t **set, uint32_t i, char status);

// Releases slot i's main sequence. With keep non-zero the entry stays (with its
// second sequence and status); otherwise the whole entry is released and the slot
// emptied. An empty slot is left alone.
void DelSeq(seqrec_t **set, uint32_t i, int keep);

// Releases slot i's second sequence, if any.
void DelSeqLR(seqrec_t **set, uint32_t i);

// Kind 0 or 1: DelSeq with keep 0; kind 2: DelSeqLR; other kinds: nothing.
void DelSeqHub(seqrec_t **set, uint32_t i, int kind);

// Lower-cases positions start..end (1-based, inclusive) of the `kind`-selected
// sequence of slot i. With strand '-' the positions count from the sequence's end
// (start becomes L - end + 1 and end L - start + 1, L its length). Every byte that,
// read as a signed character, is at most 'T' is raised by 32: upper-case A..T become
// lower case; U..Z and lower case stay; bytes below 'A' and of 128 or more are
// raised too. Positions outside 1..L are ignored; nothing happens when start > end,
// the slot is empty or the selected sequence is null.
void LowerCase(seqrec_t **set, uint32_t i, int start, int end, char strand, int kind);

#endif
