// Helper threads kept for the whole run, for the short whole-table stages (and for
// the reading passes over regular files and the FASTA scan).
//
// A run goes through some thirty stages over the read table, most of them a few
// milliseconds long. A thread started for each of them costs the stage its start,
// and that start takes up to milliseconds when the other processor is asleep: as
// much as the work itself. The helpers are started once, and after a job each
// spins on the next one for a moment before it sleeps, so that the stages that
// follow one another find them awake.
#ifndef OVSIFT_WORKERPOOL_H
#define OVSIFT_WORKERPOOL_H

#include <atomic>
#include <cstdint>
#include <type_traits>

// Calls part(ctx, k) for every k in 0..parts-1, side by side: part 0 on the calling
// thread, the others on the helpers; returns once every part has returned. One job
// runs at a time: a call made while another job runs (from a part, or from a
// second thread) runs its parts one after the other on its own thread.
void RunOnWorkers(int parts, void (*part)(void *ctx, int k), void *ctx);

// Calls piece(k) for every k in 0..count-1 on `threads` threads (through
// RunOnWorkers), each thread taking the next piece not yet taken: pieces that differ
// in their work, or threads that differ in their spells on a shared machine, still
// keep every thread busy to the end.
template <class Piece>
void RunPieces(int threads, uint64_t count, Piece &&piece) {
  struct job_t {
    std::remove_reference_t<Piece> *piece;
    uint64_t count;
    std::atomic<uint64_t> next{0};
  } job;
  job.piece = &piece;
  job.count = count;
  RunOnWorkers(threads, [](void *ctx, int) {
    job_t &j = *static_cast<job_t *>(ctx);
    for (uint64_t k; (k = j.next.fetch_add(1, std::memory_order_relaxed)) < j.count;) (*j.piece)(k);
  }, &job);
}

// Helper threads started so far (the most any job has needed, less one).
int WorkerPoolHelpers();

#endif
