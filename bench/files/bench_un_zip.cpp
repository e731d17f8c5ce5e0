// Unpacking an archive of 1,000 files, through the frame-stepped UnZip task
// and through libzip alone (the same buffer size, folders and writes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/task.h"
#include "files/file_utility.h"

namespace {
namespace fs = std::filesystem;

constexpr int kFiles = 1000;

struct Fixture {
    fs::path root;
    std::string archive;
    int64_t unpackedBytes = 0;

    Fixture() {
        char name[] = "/tmp/cove-bench-unzip-XXXXXX";
        root = ::mkdtemp(name);
        const fs::path file = root / "archive.zip";
        int error = 0;
        zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        std::vector<std::string> contents(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            for (int j = 0; j < 40 + i % 50; ++j)
                contents[i] += "line " + std::to_string(i * 31 + j) + " of a script\n";
            unpackedBytes += static_cast<int64_t>(contents[i].size());
            const std::string entry =
                "LuaScripts/m" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".lua.bytes";
            zip_file_add(z, entry.c_str(), zip_source_buffer(z, contents[i].data(), contents[i].size(), 0),
                         0);
        }
        zip_close(z);
        archive.resize(fs::file_size(file));
        int fd = ::open(file.c_str(), O_RDONLY);
        ssize_t n = ::read(fd, archive.data(), archive.size());
        ::close(fd);
        if (n != static_cast<ssize_t>(archive.size())) archive.clear();
        fs::remove(file);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void SetCounters(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetBytesProcessed(state.iterations() * Shared().unpackedBytes);
}

void BM_UnZipTask(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string target = (f.root / "task").string();
    for (auto _ : state) {
        cove::TaskScheduler scheduler;
        cove::FrameClock clock;
        int finalState = 0;
        scheduler.Start(cove::FileUtility::UnZip(f.archive, target, [&](int s, int64_t, const auto&) {
            if (s != 0) finalState = s;
        }));
        while (scheduler.Count() > 0) {
            ++clock.frame;
            scheduler.Tick(clock);
        }
        if (finalState != 1) state.SkipWithError("UnZip failed");
    }
    SetCounters(state);
}

bool ExtractWithLibzip(const std::string& archive, const fs::path& target) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!z) return false;
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); ok && i < n; ++i) {
        const fs::path out = target / zip_get_name(z, i, 0);
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        zip_file_t* entry = zip_fopen_index(z, i, 0);
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ok = entry && fd >= 0;
        for (zip_int64_t got; ok && (got = zip_fread(entry, buffer.data(), buffer.size())) > 0;)
            ok = ::write(fd, buffer.data(), static_cast<size_t>(got)) == got;
        if (fd >= 0) ::close(fd);
        if (entry) zip_fclose(entry);
    }
    zip_discard(z);
    return ok;
}

void BM_BaselineLibzipExtract(benchmark::State& state) {
    Fixture& f = Shared();
    const fs::path target = f.root / "baseline";
    for (auto _ : state) {
        std::string copy = f.archive;  // UnZip takes its archive by value as well
        if (!ExtractWithLibzip(copy, target)) state.SkipWithError("libzip extraction failed");
    }
    SetCounters(state);
}

BENCHMARK(BM_UnZipTask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineLibzipExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
