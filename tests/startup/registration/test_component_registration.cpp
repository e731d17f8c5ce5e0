// A program of its own: nothing here registers component types before the
// test runs, so it sees what the runtime's assembly alone registers.
#include <gtest/gtest.h>

#include <string>

#include "engine/reflection.h"
#include "startup/runtime_wiring.h"

namespace cove {
namespace {

TEST(RuntimeComponents, EachFolderRegistersTheTypesScenesNameAndNothingRegistersByBeingLinked) {
    // Types of every folder that scenes and templates name, by folder.
    const char* const names[] = {
        "RectTransform", "Canvas", "CanvasScaler", "Button", "Text", "SpriteRenderer", "Animation", "Slider",
        "PointerReplay",                                                     // engine
        "AssetManager", "SpriteAtlasMgr",                                   // assets
        "HttpMono",                                                          // net/http
        "LuaManager", "LuaScript", "ButtonEx", "AnimEvent",                 // script
        "VersionUpdate", "ResourceDownloader",                               // hotupdate
        "LoginSDKManager", "UI_AccountLoginPanel", "UI_LoginSDK",            // login
        "UIRoot", "UICapture", "CCTableView", "PageView", "TouchMono", "UIDrag",   // widgets
        "ScrollRect", "VerticalLayoutGroup",                                 // engine's scrolling kit
        "App", "AniCurves", "UILogin", "InGameConsole",                      // startup
    };
    for (const char* name : names) EXPECT_EQ(ComponentRegistry::Find(name), nullptr) << name << " before";
    RegisterRuntimeComponents();
    for (const char* name : names) {
        const ComponentType* type = ComponentRegistry::Find(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_TRUE(type->create) << name << " can be made by name";
    }
    const size_t count = ComponentRegistry::All().size();
    RegisterRuntimeComponents();
    EXPECT_EQ(ComponentRegistry::All().size(), count) << "a second call changes nothing";
}

}  // namespace
}  // namespace cove
