#pragma once
// An engine with built-in resources, the asset manager, the config cipher's
// key and content roots in a temporary folder.
#include <memory>

#include "assets/asset_manager.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "tests/assets/bundle_fixture.h"

namespace cove::test {

inline constexpr const char* kConfigKey = "config-key-16byt";

class AssetFixture {
public:
    AssetFixture();
    ~AssetFixture();

    // A plain built-in resource file ("Config/item.txt").
    void AddBuiltin(const std::string& relativePath, const std::string& content);
    // An encrypted table below the persistent root's "Config" folder.
    void AddHotConfig(const std::string& relativePath, const std::string& plainText);
    std::filesystem::path HotConfigRoot() const { return tree.PersistentRoot() / "Config"; }

    // Runs InitABManager to its end (bounded), stepping frames.
    bool StartBundles();
    // Steps frames until `done`; false once both `minFrames` frames and a
    // generous time have gone by without it. The background reader may need
    // many frames on a busy machine, so a frame count alone is no bound.
    bool StepUntil(const std::function<bool()>& done, int minFrames = 200);
    void Frame() { engine->Step(1.0 / 60); }

    BundleTree tree;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Resources> resources;
    AssetManager* assets = nullptr;
};

}  // namespace cove::test
