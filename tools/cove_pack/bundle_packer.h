#pragma once
// The bundle step of the content pipeline: builds encrypted bundles and the
// manifest bundle from a source tree laid out as "Assets/ResPackage/...".
//
// Bundle names follow AssetBundleConfig::GetAssetBundleName: every folder
// outside "Atlas" is one bundle, every atlas file under "Atlas" its own. A
// folder whose name carries a dot ("Main.hd") makes a variant bundle
// ("ui/main.hd"). Asset kinds come from file extensions (README.md of assets/).
//
// Dependencies of a bundle come from two places:
//   - a file "bundle.deps" in the bundle's folder: one bundle name or asset
//     path per line ("#" starts a comment);
//   - the templates (.prefab) of the bundle: every text value in them that
//     names an asset file of the tree ("UI/Common/Bg.png", with or without
//     "Assets/ResPackage/").
// Sprite atlases (.spriteatlas, JSON) pack the images of the folders listed
// in "packables"; without that list, every folder named like the atlas whose
// parent folder's name ends in "Sprite" ("UI/CommonSprite/icons" for
// "Atlas/icons.spriteatlas"). Those images ship in the atlas only, and a
// reference to one of them is a dependency on the atlas.
//
// Before anything is written the tree is checked: a bundle whose name is
// another bundle's folder ("ui" beside "ui/main": one path cannot be a file
// and a folder) and folders whose names differ only in case fail the pack.
// Bundles are written into a staging folder beside the output and moved in
// only when every bundle was sealed, the manifest bundle last, so the output
// never holds a manifest that lists a bundle that was not written. Bundle
// files in the output, sealed with the key, that the tree no longer makes are
// reported as stale, and deleted when asked.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cove::pack {

struct BundlePackOptions {
    std::filesystem::path source;          // the folder holding "Assets/ResPackage"
    std::filesystem::path output;          // bundles are written below it
    std::string key;                       // the bundle key text (ECode); never printed
    std::string platformName = "Android";  // the manifest bundle's name
    // The "ResPackage" folder itself, when it is not `source`/Assets/ResPackage.
    std::filesystem::path assetRoot{};
    // Checks a template's JSON: none when it loads, else the reason.
    std::function<std::optional<std::string>(std::string_view json, const std::string& name)> checkTemplate{};
    bool removeStale = false;  // delete the stale bundles instead of only reporting them
};

struct PackedBundle {
    std::string name;
    std::vector<std::string> assets;
    std::vector<std::string> directDependencies;
    std::vector<std::string> allDependencies;
    size_t fileSize = 0;
};

struct BundlePackResult {
    bool ok = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<PackedBundle> bundles;  // sorted by name; the manifest bundle not included
    std::vector<std::string> stale;     // bundles of the previous manifest no longer made
};

BundlePackResult PackBundles(const BundlePackOptions& options);

// The key text of a key file: its content without trailing line ends.
std::optional<std::string> ReadKeyFile(const std::filesystem::path& path);

// What one bundle file holds, for `cove-pack list`.
struct BundleListing {
    struct Item {
        std::string name;
        std::string kind;
        uint64_t size = 0;
        int depth = 0;  // 1 for a sub-asset
    };
    std::vector<Item> items;
    bool isManifest = false;
    // The bundle's own dependencies, from the manifest bundle beside it (or,
    // for the manifest bundle, every bundle with its dependencies).
    std::map<std::string, std::vector<std::string>> dependencies;
    std::string manifestPath;  // where the dependencies came from; empty: none found
};
// Opens the bundle with the key; `platformName` names the manifest bundle
// looked for in the bundle's folder and above it.
std::optional<BundleListing> ListBundle(const std::filesystem::path& bundle, const std::string& key,
                                        const std::string& platformName, std::string& error);

}  // namespace cove::pack
