// The cost of one buffered log entry (entry text, local time, caller name,
// console echo to no subscribers, buffer append) next to composing the same
// text alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "base/format.h"
#include "core/log_man.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

void BM_LogManInfoBuffered(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("cove-bench-log-" + std::to_string(std::random_device{}()));
    Console::SetEchoToStderr(false);
    LogMan::LogWrite = true;
    LogMan::Init(dir.string());
    int64_t n = 0;
    for (auto _ : state) LogMan::Info(Format("****** entry {0} of the benchmark", ++n));
    LogMan::LogWrite = false;
    Console::SetEchoToStderr(true);
    std::error_code ec;
    fs::remove_all(dir, ec);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogManInfoBuffered);

// Baseline: the message text and the entry format without the dispatch.
void BM_Baseline_EntryText(benchmark::State& state) {
    int64_t n = 0;
    for (auto _ : state) {
        std::string message = Format("****** entry {0} of the benchmark", ++n);
        benchmark::DoNotOptimize(LogMan::FormatEntry(message, LogLevel::INFO, std::chrono::system_clock::now()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_EntryText);

}  // namespace
}  // namespace cove
