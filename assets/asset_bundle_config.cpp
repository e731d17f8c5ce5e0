#include "assets/asset_bundle_config.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include "assets/detail/asset_log.h"
#include "assets/utility.h"
#include "base/ascii.h"
#include "platform/services.h"

namespace cove {
namespace {

constexpr std::string_view kAssetRoot = "Assets/ResPackage/";

// Set explicitly (start-up, tests) or, until then, read from the app services.
struct PlatformPaths {
    std::optional<std::string> persistentDataPath;
    std::optional<std::string> streamingAssetsPath;
    std::optional<std::string> dataPath;
    std::optional<std::string> platformName;
};

// A service that gives no folder (none installed) means the working folder,
// never the file-system root.
std::string OrHere(std::string path) {
    return path.empty() ? std::string(".") : path;
}

PlatformPaths& Paths() {
    static PlatformPaths paths;
    return paths;
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

}  // namespace

std::string AssetBundleConfig::ECode = "CoveECod";
std::string AssetBundleConfig::ABVariant;

void AssetBundleConfig::SetPlatformPaths(std::string persistentDataPath, std::string streamingAssetsPath,
                                         std::string dataPath) {
    Paths().persistentDataPath = std::move(persistentDataPath);
    Paths().streamingAssetsPath = std::move(streamingAssetsPath);
    Paths().dataPath = std::move(dataPath);
}

void AssetBundleConfig::SetPlatformName(std::string platformName) {
    Paths().platformName = std::move(platformName);
}

std::string AssetBundleConfig::PlatformName() {
    if (Paths().platformName) return *Paths().platformName;
    std::string name = Services::App().PlatformName();
    return name.empty() ? "Android" : name;
}

std::string AssetBundleConfig::GetPersistentDataPath() {
    std::string root = Paths().persistentDataPath.value_or(OrHere(Services::App().PersistentDataPath()));
    return root + "/" + Utility::AssetBundlesOutputPath + "/" + PlatformName();
}

std::string AssetBundleConfig::GetStreamingAssetsPath() {
    std::string root = Paths().streamingAssetsPath.value_or(OrHere(Services::App().StreamingAssetsPath()));
    return root + "/" + Utility::AssetBundlesOutputPath + "/" + PlatformName();
}

std::string AssetBundleConfig::GetDevScriptPath() {
    return Paths().dataPath.value_or(OrHere(Services::App().DataPath())) + "/../../dev_Code/";
}

std::string AssetBundleConfig::GetLocalAssetDataPath() {
    return std::string(kAssetRoot);
}

std::string AssetBundleConfig::GetAssetFullPath(std::string_view filePath) {
    std::string path(filePath);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.starts_with(kAssetRoot)) path.insert(0, kAssetRoot);
    return path;
}

std::string AssetBundleConfig::GetAssetName(std::string_view filePath) {
    return GetAssetFullPath(filePath);
}

std::string AssetBundleConfig::GetAssetBundleName(std::string_view assetAbsolutePath) {
    if (!assetAbsolutePath.starts_with(kAssetRoot)) {
        assets_log::Error("###### GetAssetBundleName: " + std::string(assetAbsolutePath));
        return std::string(assetAbsolutePath);
    }
    std::string_view rest = assetAbsolutePath.substr(kAssetRoot.size());
    std::string_view firstSegment = rest.substr(0, rest.find('/'));
    if (firstSegment == STR_PATH_NAME_ATLAS) return AsciiLower(rest.substr(0, rest.find('.')));
    size_t lastSlash = rest.rfind('/');
    if (lastSlash == std::string_view::npos) {
        assets_log::Error("###### GetAssetBundleName: " + std::string(assetAbsolutePath));
        return {};
    }
    return AsciiLower(rest.substr(0, lastSlash));
}

bool AssetBundleConfig::IsPersistentExsits(std::string_view filePath) {
    return IsFile(GetPersistentDataPath() + "/" + std::string(filePath));
}

std::string AssetBundleConfig::GetAssetBundlePath(std::string_view filePath) {
    int pathType = 0;
    return GetLocalVersionFilePath(filePath, pathType);
}

std::string AssetBundleConfig::GetLocalVersionFilePath(std::string_view filePath, int& pathType) {
    std::string persistent = GetPersistentDataPath() + "/" + std::string(filePath);
    if (IsFile(persistent)) {
        pathType = 0;
        return persistent;
    }
    pathType = 1;
    return GetStreamingAssetsPath() + "/" + std::string(filePath);
}

bool AssetBundleConfig::IsIgnoreRes(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kIgnored = {STR_FILE_NAME_VRES, STR_FILE_NAME_VAPP,
                                                                 STR_FILE_NAME_VCOM, STR_FILE_NAME_VCOM_OLD,
                                                                 package::kScriptArchive, package::kConfigArchive};
    return std::any_of(kIgnored.begin(), kIgnored.end(),
                       [&](std::string_view s) { return name.ends_with(s); });
}

}  // namespace cove
