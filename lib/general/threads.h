// Worker-thread helpers: run a worker function over the index range 0..N-1 on POSIX
// threads, cut into contiguous slices (Multithreading) or whole on every thread
// (MultithreadingNoSlice, MultithreadingNoSliceReuse). A table of run counters, one
// per thread record and guarded by a shared read-write lock, lets a running worker
// claim an idle slot and share its range with a helper thread.
//
// Every failure ends the process with status 1 and a message on standard error.
#ifndef OVSIFT_GENERAL_THREADS_H
#define OVSIFT_GENERAL_THREADS_H

#include <pthread.h>

#include <cstdint>

// Most threads one launch starts; larger thread counts are lowered to it.
enum { MAX_THREADS = 1024 };

// Bytes of caller parameters carried by every record.
enum { THREADARGS_PAYLOAD_SIZE = 800 };

// One record per thread; the records of a launch form an array. The caller fills one
// more record as a template: its payload and statusline are copied into every
// record, and the launchers store the two locks in it.
struct threadargs_t {
  uint64_t imin;                  // first index of the record's range, inclusive
  uint64_t imax;                  // last index of the record's range, inclusive
  int32_t nthreads;               // number of records in the array
  int32_t tid;                    // worker number given by the launcher
  int32_t slot;                   // position of the record once launched; -1 before
  int16_t running;                // run counter: -1 never launched, 0 idle, >0 running
  pthread_rwlock_t *lock;         // shared; guards every record's running counter
  threadargs_t *args;             // first record of the array this record belongs to
  pthread_rwlock_t *statuslock;   // shared; guards statusline
  char *statusline;               // shared cells of the multi-worker status bar
  char payload[THREADARGS_PAYLOAD_SIZE];  // caller's parameters, copied from the template
};

// A worker: receives a pointer to its threadargs_t and handles indices imin..imax of
// it. Its result is ignored. A worker must not touch its record after it has marked
// its slot finished (SetThreadIdAsFinished): the slot may be handed to a helper.
typedef void *(*threadworker_t)(void *);

// Creates `lock` and `statuslock` into the template, then sets up the n records of
// `array`: empty range, nthreads = n, slot = running = -1, the template's locks and
// statusline, args = array. tid and payload are left as they are. Ends the process
// ("can't create rwlock") when a lock cannot be created.
void InitArrayOfThreadArgs(threadargs_t *array, threadargs_t *tmpl, int n);

// Runs `worker` over 0..n-1 cut into contiguous slices of ceil(n/T) indices, T being
// the thread count raised to 1, lowered to n and to MAX_THREADS; record k holds slice
// k, tid = slot = k. With T = 1 the worker runs on the calling thread. Waits for all
// threads, then releases the records and the two locks it made, and gives the
// template back its previous lock pointers. Returns 0 when n is 0 (nothing is made
// or started), else 1.
int Multithreading(threadworker_t worker, threadargs_t *tmpl, uint64_t n, int nthreads);

// As Multithreading, but each of the T records holds the whole range 0..n-1.
int MultithreadingNoSlice(threadworker_t worker, threadargs_t *tmpl, uint64_t n, int nthreads);

// As MultithreadingNoSlice, on the caller's record array `array` (set up by
// InitArrayOfThreadArgs; allocated with malloc/calloc), whose locks and setup are
// left as they are, and which is kept after the run; the caller ends the reuse with
// FreeArrayOfThreadArgsIfNeeded. T is also lowered to the array's nthreads. With a
// null array the launcher makes its own records and locks and, since the caller
// could never reach them, releases them before it returns (the template gets its
// previous lock pointers back). Returns 0 when n is 0, else 1.
int MultithreadingNoSliceReuse(threadworker_t worker, threadargs_t *tmpl, uint64_t n,
                               int nthreads, threadargs_t *array);

// Releases the template's statuslock and lock (when set; the pointers are cleared)
// and then the record array (when not null).
void FreeArrayOfThreadArgsIfNeeded(threadargs_t *tmpl, threadargs_t *array);

// Claims the first idle slot (running 0) of the array: sets its counter to 1 and
// returns its index; -1 when every slot is running or was never launched.
int GetFinishedThreadId(threadargs_t *array);

// Lowers the run counter of `slot` by one, never below 0.
void SetThreadIdAsFinished(threadargs_t *array, int slot);

// Raises the run counter of `slot` by one.
void SetThreadIdAsRunning(threadargs_t *array, int slot);

// Splits first..last in two: the first half (ceil of half the count) runs on a new
// thread in record `helper_slot`, the rest on a new thread in record `own_slot`, both
// with tid = `tid` and the payload of `own`; their running and slot fields are left
// as they are. The caller waits for both threads and gets 1. A single index (or an
// empty range, reported as a warning) is not shared: the own slot's run counter is
// raised by one and the result is 0. Slots index own->args.
int MultithreadingShareSliceWithHelper(threadworker_t worker, threadargs_t *own, uint64_t first,
                                       uint64_t last, int helper_slot, int own_slot, int tid);

#endif
