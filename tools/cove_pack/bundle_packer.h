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
#include <filesystem>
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
};

BundlePackResult PackBundles(const BundlePackOptions& options);

// The key text of a key file: its content without trailing line ends.
std::optional<std::string> ReadKeyFile(const std::filesystem::path& path);

}  // namespace cove::pack
