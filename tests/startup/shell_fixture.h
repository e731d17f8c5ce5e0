#pragma once
// A running engine over a copy of the base package's built-in resources,
// fake app services with a phone-shaped screen, an "Entity" node, and a
// fresh game shell and localisation.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/resources.h"
#include "platform/fake_app_services.h"
#include "platform/memory_prefs_store.h"
#include "startup/game.h"
#include "tests/support/test_support.h"

namespace cove::test {

class ShellFixture {
public:
    ShellFixture();
    ~ShellFixture();

    // A built-in resource file of the copied package ("Prefabs/X.prefab").
    void AddResource(const std::string& relativePath, const std::string& content);
    // A file below the persistent data folder.
    void AddPersistent(const std::string& relativePath, const std::string& content);
    void Frames(int n = 1);

    ConsoleCapture console;
    TempDir dir;
    std::shared_ptr<FakeAppServices> app;
    std::shared_ptr<MemoryPrefsStore> prefs;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Resources> resources;
    Node* entity = nullptr;
    Game* game = nullptr;
};

// A template with a "Text" under its root, standing in for the update screen.
std::string StubScreenTemplate(const std::string& name);

}  // namespace cove::test
