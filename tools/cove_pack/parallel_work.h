#pragma once
// Work spread over the cores for the packer's per-file stages (listing,
// stat calls, reading, checking, packing). Each item is handled by exactly
// one worker and results go into per-item slots, so the outcome never
// depends on how the items fell to the threads.
#include <cstddef>
#include <functional>

namespace cove::pack {

// How many workers `count` items get: at most `threads` (0: one per core),
// and no more than one per `perWorker` items, at least one.
size_t WorkerCount(size_t count, size_t perWorker, size_t threads);

// Calls `work(worker, item)` for every item in [0, count) on WorkerCount()
// workers, the calling thread being worker 0. Returns when all are done.
void ParallelFor(size_t count, size_t perWorker, size_t threads,
                 const std::function<void(size_t worker, size_t item)>& work);

}  // namespace cove::pack
