#include "tools/cove_pack/parallel_work.h"

#include "base/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace cove::pack {

size_t WorkerCount(size_t count, size_t perWorker, size_t threads) {
    // A pinned build gets as many workers as it has cores, not as the machine has.
    const size_t cores = threads ? threads : UsableCores();
    const size_t byWork = (count + std::max<size_t>(perWorker, 1) - 1) / std::max<size_t>(perWorker, 1);
    return std::max<size_t>(1, std::min(cores, byWork));
}

void ParallelFor(size_t count, size_t perWorker, size_t threads,
                 const std::function<void(size_t worker, size_t item)>& work) {
    const size_t workers = WorkerCount(count, perWorker, threads);
    if (workers <= 1) {
        for (size_t i = 0; i < count; ++i) work(0, i);
        return;
    }
    // Small chunks claimed from one counter: a few slow files (a large
    // table, a cold disk) do not hold one thread's whole share back.
    const size_t chunk = std::clamp<size_t>(count / (workers * 8), 1, 256);
    std::atomic<size_t> next{0};
    auto run = [&](size_t worker) {
        for (;;) {
            const size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
            if (begin >= count) return;
            const size_t end = std::min(count, begin + chunk);
            for (size_t i = begin; i < end; ++i) work(worker, i);
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(run, w);
    run(0);
    for (auto& t : pool) t.join();
}

}  // namespace cove::pack
