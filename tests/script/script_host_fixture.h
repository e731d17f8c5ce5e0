#pragma once
// An engine, fake app services over a temporary app home, and a LuaManager
// with a fresh environment.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "script/all_bindings.h"
#include "script/lua_manager.h"
#include "tests/support/test_support.h"

namespace cove::test {

class ScriptHostTest : public ::testing::Test {
public:
    void SetUp() override {
        app = std::make_shared<FakeAppServices>();
        app->persistentDataPath = (home / "persistent").string();
        app->streamingAssetsPath = (home / "streaming").string();
        Services::SetApp(app);
        engine = std::make_unique<Engine>();
        RegisterAllBindings();
        manager = LuaManager::Instance();
        manager->Init();
    }
    void TearDown() override {
        engine.reset();
        Services::Reset();
    }

    // The file of module path `path` ("a/b") in the persistent hot-data folder.
    std::filesystem::path PersistentScript(const std::string& path) const {
        return home / "persistent" / "HotData" / "Android" / "LuaScripts" / (path + ".lua.bytes");
    }
    std::filesystem::path StreamingScript(const std::string& path) const {
        return home / "streaming" / "HotData" / "Android" / "LuaScripts" / (path + ".lua.bytes");
    }
    void WriteScript(const std::string& path, const std::string& source) {
        auto file = PersistentScript(path);
        std::filesystem::create_directories(file.parent_path());
        WriteFileBytes(file, source);
    }

    // Runs a chunk in the manager's environment; "" on success, else the message.
    std::string Run(const std::string& chunk) {
        lua::CallResult r = manager->CallLuaDoString(chunk);
        return r.ok ? "" : r.message;
    }
    // The global `name` of the current environment, tostring'ed.
    std::string Global(const char* name) {
        lua_State* L = manager->LuaEnv()->L();
        lua_getglobal(L, name);
        std::string out = luaL_tolstring(L, -1, nullptr);
        lua_pop(L, 2);
        return out;
    }
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) engine->Step(dt);
    }

    TempDir home;
    std::shared_ptr<FakeAppServices> app;
    std::unique_ptr<Engine> engine;
    LuaManager* manager = nullptr;
};

}  // namespace cove::test
