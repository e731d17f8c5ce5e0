#pragma once
// A boot environment for the start-up tests: fake app services over a
// temporary app home and package, an engine with the package's built-in
// resources, and known keys in every cipher, so that a test can tell which
// keys a load installed.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/resources.h"
#include "platform/fake_app_services.h"
#include "tests/startup/record_fixture.h"
#include "tests/support/test_support.h"

namespace cove::test {

class StartupFixture {
public:
    StartupFixture();
    ~StartupFixture();
    StartupFixture(const StartupFixture&) = delete;
    StartupFixture& operator=(const StartupFixture&) = delete;

    std::filesystem::path Persistent() const { return dir / "persistent"; }
    // Two folders deep, so that the development folder two levels above it
    // (AssetBundleConfig::GetDevScriptPath) stays inside the temporary folder.
    std::filesystem::path Package() const { return dir / "device" / "apps" / "package"; }

    void WriteBuiltInRecord(const std::string& text);
    void WriteStoredRecord(const std::string& text);
    void WriteSettings(const std::string& text);
    bool StoredRecordExists() const;

    // Steps frames (each with a short sleep for the transfer threads) until
    // `done` or about five seconds.
    bool StepUntil(const std::function<bool()>& done);
    void Frame() { engine->Step(1.0 / 60); }

    // The keys every test starts with.
    static constexpr const char* kOldTextKey = "old-text-key-16b";
    static constexpr const char* kOldConfigKey = "old-config-key16";
    static constexpr const char* kOldBundleKey = "old-bundle-key";

    TempDir dir;
    std::shared_ptr<FakeAppServices> app;
    std::unique_ptr<Resources> resources;
    std::unique_ptr<Engine> engine;
};

}  // namespace cove::test
