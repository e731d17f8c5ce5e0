// Data table load against plain RapidJSON parsing, and bundle opening with
// dependency chains. Run next to each other in one process so the ratios
// can be read off one report.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_manager.h"
#include "assets/bundle_file.h"
#include "assets/cove_bundle_loader.h"
#include "assets/data_config.h"
#include "base/console.h"
#include "core/aes.h"
#include "tools/cove_pack/bundle_packer.h"

namespace {

constexpr int kRows = 20000;
constexpr size_t kTableBytes = 5 * 1024 * 1024;

// A table of `rows` rows like a spreadsheet export: long rows fill about
// 250 bytes each (a description column), short rows hold four small cells.
std::string MakeTable(int rows, bool longRows) {
    std::mt19937 rng(7);
    const size_t rowBudget = kTableBytes / kRows;
    std::string out = "[";
    for (int i = 0; i < rows; ++i) {
        std::string row = "{\"id\":" + std::to_string(1000 + i) + ",\"name\":\"item_" + std::to_string(i) +
                          "\",\"kind\":" + std::to_string(rng() % 12);
        if (longRows) {
            row += ",\"price\":" + std::to_string(rng() % 100000) + ".25,\"on_off\":\"1\",\"desc\":\"";
            while (row.size() + 3 < rowBudget) row.push_back(static_cast<char>('a' + rng() % 26));
            row += "\"";
        }
        out += (i ? "," : "") + row + "}";
    }
    return out + "]";
}

const std::string& PlainTable() {
    static const std::string table = MakeTable(kRows, true);
    return table;
}

const std::string& CachedTable(int rows, bool longRows) {
    static std::map<std::pair<int, bool>, std::string> tables;
    auto [it, added] = tables.try_emplace({rows, longRows});
    if (added) it->second = MakeTable(rows, longRows);
    return it->second;
}

// Table sizes: 2,000, 20,000 and 200,000 rows, long (1) and short (0).
void TableSizes(benchmark::internal::Benchmark* b) {
    for (int rows : {2000, 20000, 200000})
        for (int longRows : {1, 0}) b->Args({rows, longRows});
}

void SetTableCounters(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The loader's own parse mode (in place, iterative) on a copy of the text,
// as the loader takes the text it owns: the honest baseline of the loader.
void BM_Baseline_ParseInsituIterative(benchmark::State& state) {
    const std::string& text = CachedTable(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        std::string copy = text;
        rapidjson::Document doc;
        doc.ParseInsitu<rapidjson::kParseIterativeFlag>(copy.data());
        benchmark::DoNotOptimize(doc.Size());
    }
    SetTableCounters(state, text);
}
BENCHMARK(BM_Baseline_ParseInsituIterative)->Apply(TableSizes)->Unit(benchmark::kMillisecond);

// LoadJsonByStr on the same text: parse, then index every row by id. The
// check reads the last row by position and by id; the row list a script may
// ask for is built on demand and is not part of the load.
void BM_DataConfigLoadTable(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string& text = CachedTable(rows, state.range(1) != 0);
    for (auto _ : state) {
        cove::DataConfig config("Config/item.bytes");
        benchmark::DoNotOptimize(config.LoadJsonByStr(text));
        if (!config.GetJsonDataByIndex(rows - 1) || !config.GetJsonDatByID(1000 + rows - 1))
            state.SkipWithError("rows missing");
    }
    SetTableCounters(state, text);
}
BENCHMARK(BM_DataConfigLoadTable)->Apply(TableSizes)->Unit(benchmark::kMillisecond);

const std::string& EncryptedTable() {
    static const std::string encrypted = [] {
        cove::AES::Instance().SetEncryptKey(std::string("bench-config-key"), false);
        return *cove::AES::Instance().Encrypt(PlainTable());
    }();
    return encrypted;
}

// The baseline of the encrypted load, what a competent engineer writes for
// the same work in the same mode: the table's cipher (AES-128-ECB, zero
// padded) straight through OpenSSL into one buffer, then the loader's parse
// (in place, iterative) on that buffer, where the padding's zeros end the
// text. No index, no copy.
void BM_Baseline_DecryptParseInsituIterative(benchmark::State& state) {
    const std::string& cipher = EncryptedTable();
    const std::string key = cove::AES::GetKeyBytes("bench-config-key");
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        std::string text(cipher.size() + 1, '\0');
        int written = 0;
        EVP_DecryptInit_ex(ctx, aes, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(text.data()), &written,
                          reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
        rapidjson::Document doc;
        doc.ParseInsitu<rapidjson::kParseIterativeFlag>(text.data());
        if (doc.HasParseError() || doc.Size() != kRows) state.SkipWithError("table not parsed");
        benchmark::DoNotOptimize(doc.Size());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(aes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainTable().size()));
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_Baseline_DecryptParseInsituIterative)->Unit(benchmark::kMillisecond);

// What DataConfig::CreateDataConfig does after reading the file: decrypt,
// parse, index by id.
void BM_DataConfigLoadEncryptedTable(benchmark::State& state) {
    const std::string& encrypted = EncryptedTable();
    for (auto _ : state) {
        auto text = cove::AES::Instance().DecryptToStr(encrypted);
        cove::DataConfig config("Config/item.bytes");
        benchmark::DoNotOptimize(config.LoadJsonByStr(std::move(*text)));
        if (config.JdList().size() != kRows) state.SkipWithError("rows missing");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainTable().size()));
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_DataConfigLoadEncryptedTable)->Unit(benchmark::kMillisecond);

// 50 chains of four bundles, c<i>/a -> c<i>/b -> c<i>/c -> c<i>/d: 200
// bundles, each head three dependencies deep.
struct ChainTree {
    std::filesystem::path root;
    ChainTree() {
        root = std::filesystem::temp_directory_path() / ("cove-bench-bundles-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        const char* links[] = {"a", "b", "c", "d"};
        for (int chain = 0; chain < 50; ++chain) {
            for (int link = 0; link < 4; ++link) {
                auto folder =
                    root / "src" / "Assets" / "ResPackage" / ("C" + std::to_string(chain)) / links[link];
                std::filesystem::create_directories(folder);
                std::ofstream(folder / "data.bytes") << std::string(4096, static_cast<char>('a' + link));
                if (link < 3)
                    std::ofstream(folder / "bundle.deps") << "c" << chain << "/" << links[link + 1] << "\n";
            }
        }
        cove::pack::BundlePackOptions options{root / "src", root / "shipped" / "HotData" / "Android",
                                              "bench-key"};
        if (!cove::pack::PackBundles(options).ok) std::abort();
        cove::AssetBundleConfig::SetPlatformPaths((root / "persistent").string(), (root / "shipped").string(),
                                                  "");
        cove::AssetBundleConfig::SetPlatformName("Android");
        cove::AssetBundleConfig::ECode = "bench-key";
    }
    ~ChainTree() { std::filesystem::remove_all(root); }
};

ChainTree& Chains() {
    static ChainTree tree;
    return tree;
}

using ABM = cove::AssetBundleManager;

bool WaitForManifest() {
    auto op = ABM::Initialize();
    for (int i = 0; i < 1000000 && !op->IsDone(); ++i) {
        ABM::Update();
        std::this_thread::yield();
    }
    return ABM::m_AssetBundleManifest() != nullptr;
}

benchmark::Counter PerBundle(benchmark::State& state) {
    return benchmark::Counter(static_cast<double>(state.iterations() * 200),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OpenBundleChainsSynchronously(benchmark::State& state) {
    Chains();
    cove::Console::SetEchoToStderr(false);  // the unload lines of Cleanup
    for (auto _ : state) {
        state.PauseTiming();
        ABM::Cleanup();
        if (!WaitForManifest()) state.SkipWithError("no manifest");
        state.ResumeTiming();
        for (int chain = 0; chain < 50; ++chain)
            benchmark::DoNotOptimize(ABM::LoadBundleAsync("c" + std::to_string(chain) + "/a"));
        if (ABM::GetLoadedABDic().size() != 201) state.SkipWithError("bundles missing");
    }
    ABM::Cleanup();
    state.counters["per_bundle"] = PerBundle(state);
}
BENCHMARK(BM_OpenBundleChainsSynchronously)->Unit(benchmark::kMillisecond);

void BM_OpenBundleChainsStepWise(benchmark::State& state) {
    Chains();
    cove::Console::SetEchoToStderr(false);
    for (auto _ : state) {
        state.PauseTiming();
        ABM::Cleanup();
        if (!WaitForManifest()) state.SkipWithError("no manifest");
        state.ResumeTiming();
        for (int chain = 0; chain < 50; ++chain) ABM::PreLoadAssetBundle("c" + std::to_string(chain) + "/a");
        while (ABM::InProgressCount() > 0) {
            ABM::Update();
            std::this_thread::yield();
        }
        if (ABM::GetLoadedABDic().size() != 201) state.SkipWithError("bundles missing");
    }
    ABM::Cleanup();
    state.counters["per_bundle"] = PerBundle(state);
}
BENCHMARK(BM_OpenBundleChainsStepWise)->Unit(benchmark::kMillisecond);

}  // namespace

// LoadAllAssets over one bundle of many small textures with a sprite each:
// the time should grow with the row count, not with its square.
void BM_LoadAllAssetsOfALargeBundle(benchmark::State& state) {
    const auto rows = static_cast<uint32_t>(state.range(0));
    std::vector<cove::BundleFile::Entry> entries;
    for (uint32_t i = 0; i < rows; ++i) {
        const auto parent = static_cast<uint32_t>(entries.size());
        entries.push_back(
            {cove::AssetType::Bytes, "Assets/ResPackage/Big/" + std::to_string(i) + ".bytes", "x"});
        entries.push_back({cove::AssetType::Text, "t" + std::to_string(i), "y", parent});
    }
    const auto path =
        std::filesystem::temp_directory_path() / ("cove-bench-big-" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary);
        const std::string sealed = *cove::BundleFile::Seal(entries, "bench-key");
        out.write(sealed.data(), static_cast<std::streamsize>(sealed.size()));
    }
    cove::CoveBundleLoader loader;
    loader.SetKey("bench-key");
    for (auto _ : state) {
        auto bundle = loader.OpenSync(path.string());
        benchmark::DoNotOptimize(loader.LoadAllAssets(bundle).size());
        loader.Close(bundle, false);
    }
    std::filesystem::remove(path);
    state.SetComplexityN(rows);
}
BENCHMARK(BM_LoadAllAssetsOfALargeBundle)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();
