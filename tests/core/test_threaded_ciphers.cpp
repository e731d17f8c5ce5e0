#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/aes.h"
#include "core/xxtea.h"

namespace cove {
namespace {

using namespace std::string_literals;

constexpr int kThreads = 4;
constexpr int kRounds = 200;

// Runs `work(thread index)` on several threads at once; returns the number
// of rounds that gave a wrong result.
template <typename Work>
int RunTogether(Work work) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                if (!work(t)) ++wrong;
        });
    for (auto& thread : threads) thread.join();
    return wrong.load();
}

TEST(CiphersThreaded, AesCallsInMultiThreadModeAreIndependent) {
    AES aes;
    ASSERT_TRUE(aes.SetEncryptKey("table key"s, true));
    EXPECT_EQ(0, RunTogether([&](int t) {
                  std::string plain = "table of thread " + std::to_string(t);
                  auto cipher = aes.Encrypt(plain);
                  return cipher && aes.DecryptToStr(*cipher) == plain;
              }));
}

TEST(CiphersThreaded, XxteaDecryptsOnAnyThreadWhileKeysAreReinstalled) {
    ASSERT_TRUE(XXTEA::SetEncryptKey("SIGN"s, "script key"s));
    const std::string plain = "return { answer = 42 }";
    const std::string cipher = *XXTEA::Encrypt(plain);
    std::atomic<bool> done{false};
    std::thread installer([&] {
        while (!done) XXTEA::SetEncryptKey("SIGN"s, "script key"s);
    });
    int wrong = RunTogether([&](int) { return XXTEA::Decrypt(cipher) == plain; });
    done = true;
    installer.join();
    EXPECT_EQ(0, wrong);
}

}  // namespace
}  // namespace cove
