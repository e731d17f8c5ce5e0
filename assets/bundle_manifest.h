#pragma once
// The manifest asset "AssetBundleManifest" of the manifest bundle: for every
// bundle its direct and all dependencies, and the bundles whose names carry
// a variant suffix ("ui/main.hd"). Stored as JSON text:
//   {"bundles": {"ui/main": {"direct": ["atlas/icons"], "all": ["atlas/icons"]}},
//    "variants": ["ui/main.hd", "ui/main.sd"]}
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"

namespace cove {

class BundleManifest : public Asset {
public:
    static constexpr const char* kAssetName = "AssetBundleManifest";

    struct Dependencies {
        std::vector<std::string> direct;
        std::vector<std::string> all;
    };

    BundleManifest(std::string name, std::string json, std::map<std::string, Dependencies> bundles,
                   std::vector<std::string> variants);

    // None when the text is not a manifest.
    static std::shared_ptr<BundleManifest> Parse(std::string name, std::string json);
    static std::string ToJson(const std::map<std::string, Dependencies>& bundles,
                              const std::vector<std::string>& variants);

    std::vector<std::string> GetAllAssetBundles() const;
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
    const std::vector<std::string>& GetAllAssetBundlesWithVariant() const { return variants_; }

private:
    std::map<std::string, Dependencies, std::less<>> bundles_;
    std::vector<std::string> variants_;
};

}  // namespace cove
