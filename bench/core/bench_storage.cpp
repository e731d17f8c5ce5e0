// Save data costs: a background batch save of 50 keys of 4 KB (worker time
// from queueing to its result line, and the bytes it puts on disk) and the
// slot read of one key, each next to the bare atomic file write or read of
// the same bytes, so that our layer (cipher, digest, index) shows as the
// difference.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>

#include "base/console.h"
#include "core/rijndael.h"
#include "core/storage_manager.h"
#include "core/thread_worker.h"
#include "files/file_utility.h"

namespace cove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kBatchKeys = 50;
constexpr size_t kValueSize = 4096;

// A save folder removed at the end, with the record key installed.
struct BenchFolder {
    BenchFolder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("cove-bench-storage-" + std::to_string(rd()));
        fs::create_directories(path);
        Rijndael::Instance().SetEncryptKey(std::string("cove-bench-key16"));
        Console::SetEchoToStderr(false);
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
        Console::SetEchoToStderr(true);
    }
    std::string Slash() const { return path.string() + "/"; }
    uint64_t Size(const std::string& name) const {
        std::error_code ec;
        const auto size = fs::file_size(path / name, ec);
        return ec ? 0 : size;
    }
    fs::path path;
};

std::string SaveValue(int key, int64_t batch) {
    std::string value = "{\"key\":" + std::to_string(key) + ",\"batch\":" + std::to_string(batch) + ",\"data\":\"";
    while (value.size() < kValueSize - 2) value += static_cast<char>('a' + (value.size() * 7 + key) % 26);
    return value + "\"}";
}

// Counts the result lines of batch saves.
class BatchEnds {
public:
    BatchEnds() {
        token_ = Console::Subscribe([this](const std::string& message, const std::string&, ConsoleMessageType) {
            if (message.rfind("****** Save Done", 0) != 0 && message.rfind("###### Save fail", 0) != 0) return;
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        });
    }
    ~BatchEnds() { Console::Unsubscribe(token_); }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    void WaitBeyond(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ > count; });
    }

private:
    int token_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

void BM_StorageBatchSave50x4KB(benchmark::State& state) {
    BenchFolder folder;
    BatchEnds ends;
    StorageManager storage;
    ThreadWorker worker(0ms);
    storage.SetPath_GameData(folder.Slash());
    storage.SetUploader([](net::ParamMap, StorageManager::ReplyHandler) {});
    storage.SetWorker(&worker);
    storage.InitF();
    worker.Start();
    int64_t batch = 0;
    uint64_t bytesWritten = 0;
    for (auto _ : state) {
        StorageManager::DataPairs pairs;
        ++batch;
        for (int k = 0; k < kBatchKeys; ++k) pairs.emplace_back("key" + std::to_string(k), SaveValue(k, batch));
        const int done = ends.Count();
        const auto start = std::chrono::steady_clock::now();
        storage.SetStorage(std::move(pairs), batch, true);
        ends.WaitBeyond(done);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // What the batch put on disk: the newest copy of every key and the index.
        bytesWritten += folder.Size("info.bytes");
        for (int k = 0; k < kBatchKeys; ++k) {
            const std::string key = "key" + std::to_string(k);
            bytesWritten += folder.Size(key + "_" + storage.GetStringF(key + "_last").value_or("0") + ".bytes");
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatchKeys);
    state.SetBytesProcessed(state.iterations() * kBatchKeys * kValueSize);
    state.counters["disk_bytes_per_batch"] = benchmark::Counter(static_cast<double>(bytesWritten) / state.iterations());
    state.counters["batches"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StorageBatchSave50x4KB)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the same 50 files of the same size written with the bare atomic
// write, timed by the wall clock as the batch save is (the save runs on a
// worker, so its own thread's CPU time would miss most of it).
void BM_Baseline_AtomicWrite50x4KB(benchmark::State& state) {
    BenchFolder folder;
    const std::string text = SaveValue(0, 0);
    for (auto _ : state) {
        for (int k = 0; k < kBatchKeys; ++k)
            benchmark::DoNotOptimize(FileUtility::SafeWriteAllText(folder.Slash() + "key" + std::to_string(k), text));
    }
    state.SetItemsProcessed(state.iterations() * kBatchKeys);
    state.SetBytesProcessed(state.iterations() * kBatchKeys * kValueSize);
}
BENCHMARK(BM_Baseline_AtomicWrite50x4KB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StorageLoadGameDataSafe4KB(benchmark::State& state) {
    BenchFolder folder;
    StorageManager storage;
    storage.SetPath_GameData(folder.Slash());
    storage.InitF();
    storage.SaveGameDataSafe("hero", SaveValue(1, 1));
    storage.SetStringF("hero", "1");
    for (auto _ : state) benchmark::DoNotOptimize(storage.LoadGameDataSafe("hero"));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kValueSize);
}
BENCHMARK(BM_StorageLoadGameDataSafe4KB)->Unit(benchmark::kMicrosecond);

// Baseline: reading the same slot file without decrypting it.
void BM_Baseline_ReadSlotFile4KB(benchmark::State& state) {
    BenchFolder folder;
    StorageManager storage;
    storage.SetPath_GameData(folder.Slash());
    storage.SaveGameDataSafe("hero", SaveValue(1, 1));
    const std::string path = folder.Slash() + "hero_0.bytes";
    for (auto _ : state) benchmark::DoNotOptimize(FileUtility::SafeReadAllText(path));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kValueSize);
}
BENCHMARK(BM_Baseline_ReadSlotFile4KB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cove
