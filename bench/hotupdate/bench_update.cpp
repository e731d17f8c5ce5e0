// The resource update against a loopback content server that waits 20 ms per
// request, next to its baseline in the same run: 200 files of 20 KB through
// ResourceDownloader (frames paced at 60 per second, as a game runs them)
// against what a competent engineer writes for the same downloads: one curl
// multi handle keeping as many GETs in flight as the downloader does (5),
// adding the next as one ends; a serial loop of GETs is shown too. Counters: the longest frame
// of the update, the longest frame of unpacking a 1,000-file archive, and
// the resident memory a 200 MB resource adds while it downloads.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "assets/asset_bundle_config.h"
#include "core/md5_tools.h"
#include "core/rijndael.h"
#include "engine/engine.h"
#include "files/file_utility.h"
#include "hotupdate/resource_downloader.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/hotupdate/content_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace cove;

constexpr int kFiles = 200;
constexpr size_t kFileSize = 20 * 1024;
constexpr auto kServerDelay = std::chrono::milliseconds(20);
constexpr double kFrame = 1.0 / 60;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Home {
    fs::path root;
    std::shared_ptr<FakeAppServices> app = std::make_shared<FakeAppServices>();
    Home() {
        char name[] = "/tmp/cove-bench-update-XXXXXX";
        root = ::mkdtemp(name);
        app->persistentDataPath = (root / "persistent").string();
        app->streamingAssetsPath = (root / "streaming").string();
        Services::InstallFakes();
        Services::SetApp(app);
        AssetBundleConfig::SetPlatformPaths(app->persistentDataPath, app->streamingAssetsPath, root.string());
        Rijndael::Instance().SetEncryptKey(std::string("0123456789abcdef"));
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string Save() const { return AssetBundleConfig::GetPersistentDataPath(); }
};

// A server with `count` files of `size` random bytes, and their list.
std::string Publish(test::ContentServer& server, int count, size_t size) {
    std::mt19937 random(7);
    std::string list;
    for (int i = 0; i < count; ++i) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        std::string path = "res/f" + std::to_string(i) + ".bin";
        list += path + " = " + MD5Tools::MD5Bytes(bytes) + "\n";
        server.Put(path, std::move(bytes));
    }
    return list;
}

// One update run; frames paced to 60 per second (or back to back, 1 ms
// apart). Returns the longest frame.
double RunUpdate(Engine& engine, const Home& home, const test::ContentServer& server, const std::string& list,
                 const std::function<void()>& perFrame = {}, bool paced = true) {
    FileUtility::SafeDeleteDir(home.Save());
    bool done = false;
    ResourceDownloader* downloader = ResourceDownloader::Instance();
    downloader->InitDownloader(
        server.Dir(), home.Save(), [&] { done = true; }, [&](int, int) { done = true; });
    downloader->SetKVData(KVTextTool(), true);
    downloader->SetKVData(KVTextTool(list), false);
    double longest = 0;
    auto next = Clock::now();
    downloader->StartDownload();
    while (!done) {
        auto start = Clock::now();
        engine.Step(kFrame);
        if (perFrame) perFrame();
        longest = std::max(longest, Seconds(Clock::now() - start));
        next += paced ? std::chrono::microseconds(16667) : std::chrono::microseconds(1000);
        std::this_thread::sleep_until(next);
    }
    return longest;
}

void BM_UpdatePipeline_200x20KB(benchmark::State& state) {
    Home home;
    Engine engine;
    test::ContentServer server;
    std::string list = Publish(server, kFiles, kFileSize);
    server.SetDelay(kServerDelay);
    server.Start();
    double longest = 0;
    for (auto _ : state) longest = std::max(longest, RunUpdate(engine, home, server, list));
    state.counters["longest_frame_ms"] = longest * 1000;
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_UpdatePipeline_200x20KB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same with frames back to back: what the frame quantum costs above.
void BM_UpdatePipelineUnpaced_200x20KB(benchmark::State& state) {
    Home home;
    Engine engine;
    test::ContentServer server;
    std::string list = Publish(server, kFiles, kFileSize);
    server.SetDelay(kServerDelay);
    server.Start();
    for (auto _ : state) RunUpdate(engine, home, server, list, {}, false);
}
BENCHMARK(BM_UpdatePipelineUnpaced_200x20KB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_SerialCurlBaseline_200x20KB(benchmark::State& state) {
    test::ContentServer server;
    Publish(server, kFiles, kFileSize);
    server.SetDelay(kServerDelay);
    server.Start();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            std::string body;
            std::string url = server.Dir() + "/res/f" + std::to_string(i) + ".bin";
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
            curl_easy_perform(curl);
            curl_easy_cleanup(curl);
            benchmark::DoNotOptimize(body);
        }
    }
}
BENCHMARK(BM_SerialCurlBaseline_200x20KB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Adds the GET of file `index` to `multi`; its body goes to `body`.
void AddGet(CURLM* multi, const std::string& dir, int index, std::string& body) {
    CURL* curl = curl_easy_init();
    const std::string url = dir + "/res/f" + std::to_string(index) + ".bin";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_multi_add_handle(multi, curl);
}

void BM_ParallelCurlBaseline_200x20KB(benchmark::State& state) {
    test::ContentServer server;
    Publish(server, kFiles, kFileSize);
    server.SetDelay(kServerDelay);
    server.Start();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        std::vector<std::string> bodies(kFiles);
        CURLM* multi = curl_multi_init();
        int issued = 0, running = 0;
        for (; issued < ResourceDownloader::MAX_REQUEST_ONCE; ++issued) AddGet(multi, server.Dir(), issued, bodies[issued]);
        do {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                curl_multi_remove_handle(multi, msg->easy_handle);
                curl_easy_cleanup(msg->easy_handle);
                if (issued < kFiles) {
                    AddGet(multi, server.Dir(), issued, bodies[issued]);
                    ++issued;
                    ++running;
                }
            }
            if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        } while (running > 0);
        curl_multi_cleanup(multi);
        benchmark::DoNotOptimize(bodies);
    }
}
BENCHMARK(BM_ParallelCurlBaseline_200x20KB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

long ResidentKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_LargeResource_200MB(benchmark::State& state) {
    Home home;
    Engine engine;
    test::ContentServer server;
    std::string list = Publish(server, 1, 200u * 1024 * 1024);
    server.SetStreaming(true);
    server.Start();
    long growth = 0;
    for (auto _ : state) {
        long before = ResidentKB(), peak = before;
        RunUpdate(engine, home, server, list, [&] { peak = std::max(peak, ResidentKB()); });
        growth = std::max(growth, peak - before);
    }
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1024;
}
BENCHMARK(BM_LargeResource_200MB)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->UseRealTime();

void BM_UnpackFrames_1000Files(benchmark::State& state) {
    Home home;
    fs::path file = home.root / "archive.zip";
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::vector<std::string> contents(1000);
    for (int i = 0; i < 1000; ++i) {
        for (int j = 0; j < 40 + i % 50; ++j)
            contents[i] += "line " + std::to_string(i * 31 + j) + " of a script\n";
        std::string entry = "LuaScripts/m" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".lua.bytes";
        zip_source_t* src = zip_source_buffer(z, contents[i].data(), contents[i].size(), 0);
        zip_int64_t index = zip_file_add(z, entry.c_str(), src, 0);
        zip_set_file_compression(z, index, ZIP_CM_DEFLATE, 9);
    }
    zip_close(z);
    std::string archive = *FileUtility::SafeReadAllBytes(file.string());
    double longest = 0;
    for (auto _ : state) {
        FileUtility::SafeDeleteDir(home.Save());
        Engine engine;
        bool done = false;
        engine.Tasks().Start(FileUtility::UnZip(archive, home.Save(), [&](int s, int64_t, const auto&) {
            if (s != 0) done = true;
        }));
        while (!done) {
            auto start = Clock::now();
            engine.Step(kFrame);
            longest = std::max(longest, Seconds(Clock::now() - start));
        }
    }
    state.counters["longest_frame_ms"] = longest * 1000;
}
BENCHMARK(BM_UnpackFrames_1000Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
