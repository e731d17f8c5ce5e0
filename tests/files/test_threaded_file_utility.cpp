#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/file_utility.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {
namespace fs = std::filesystem;

// Log and save writers run on other threads: concurrent replacing writes of
// one file must each land whole, with no temporary file left behind.
TEST(FileUtilityThreads, ConcurrentWritesToOneFileEachLandWhole) {
    test::TempDir dir;
    const std::string target = (dir / "shared/info.bytes").string();
    constexpr int kThreads = 4, kWrites = 25;
    std::set<std::string> written;
    for (int t = 0; t < kThreads; ++t) written.insert(std::string(4096 + t, static_cast<char>('a' + t)));
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string content(4096 + t, static_cast<char>('a' + t));
            for (int i = 0; i < kWrites; ++i) {
                if (!FileUtility::SafeWriteAllText(target, content)) ++failures[t];
                auto back = FileUtility::SafeReadAllText(target);
                if (!back || !written.count(*back)) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), failures);
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir / "shared"), fs::directory_iterator{}));
}

}  // namespace
}  // namespace cove
