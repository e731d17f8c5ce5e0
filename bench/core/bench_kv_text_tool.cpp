// Parsing a resource version list of 10,000 lines, next to two baselines: a
// plain split into lines, and a naive parse into an unordered map.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/kv_text_tool.h"

namespace {

constexpr int kLines = 10000;

const std::string& VersionList() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < kLines; ++i) {
            s += "assets/bundles/ui/panel_" + std::to_string(i) + ".bundle = ";
            s += std::to_string(1000000007ull * (i + 1)).substr(0, 8) + "c0f1b6a831c399e269772661";
            s += "\r\n";
        }
        return s;
    }();
    return text;
}

void SetCounters(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(VersionList().size()));
}

void BM_KVTextToolParse(benchmark::State& state) {
    cove::KVTextTool kv;
    for (auto _ : state) {
        kv.ReadKVByText(VersionList());
        benchmark::DoNotOptimize(kv.GetDict().size());
    }
    SetCounters(state);
}

void BM_BaselineLineSplit(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> lines;
        std::string_view text = VersionList();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            lines.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        benchmark::DoNotOptimize(lines.data());
    }
    SetCounters(state);
}

std::string_view TrimAscii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

void BM_BaselineNaiveMapParse(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> map;
        std::string_view text = VersionList();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            size_t eq = line.find('=');
            if (eq != std::string_view::npos)
                map.emplace(std::string(TrimAscii(line.substr(0, eq))),
                            std::string(TrimAscii(line.substr(eq + 1))));
            start = end + 1;
        }
        benchmark::DoNotOptimize(map.size());
    }
    SetCounters(state);
}

BENCHMARK(BM_KVTextToolParse);
BENCHMARK(BM_BaselineLineSplit);
BENCHMARK(BM_BaselineNaiveMapParse);

}  // namespace
