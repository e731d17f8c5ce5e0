#include "tests/login/secret_scan.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

#include "base/console.h"

namespace cove::test {
namespace {

struct Scan {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::set<std::string> secrets;
};

Scan& TheScan() {
    static Scan scan;
    return scan;
}

class SecretScanEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        token_ =
            Console::Subscribe([](const std::string& message, const std::string& stack, ConsoleMessageType) {
                Scan& scan = TheScan();
                std::lock_guard lock(scan.mutex);
                scan.lines.push_back(message + "\n" + stack);
            });
    }
    void TearDown() override {
        Console::Unsubscribe(token_);
        std::string found = LinesWithSecrets();
        EXPECT_TRUE(found.empty()) << "credential values in log lines:\n" << found;
    }

private:
    int token_ = 0;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new SecretScanEnvironment);

}  // namespace

void RegisterSecret(const std::string& value) {
    if (value.empty()) return;
    Scan& scan = TheScan();
    std::lock_guard lock(scan.mutex);
    scan.secrets.insert(value);
}

std::string LinesWithSecrets() {
    Scan& scan = TheScan();
    std::lock_guard lock(scan.mutex);
    std::string out;
    for (const std::string& line : scan.lines)
        for (const std::string& secret : scan.secrets)
            if (line.find(secret) != std::string::npos) out += "[" + secret + "] in: " + line + "\n";
    return out;
}

}  // namespace cove::test
