#pragma once
// Where content lives on the device and how an asset path maps to the bundle
// that holds it. Two roots: the hot-update root in the persistent data
// directory (filled by the update pipeline) and the read-only root shipped in
// the app package; a file is taken from the first when it exists there.
#include <string>
#include <string_view>

#include "files/package_files.h"

namespace cove {

class AssetBundleConfig {
public:
    static constexpr const char* STR_PATH_NAME_RESPACKAGE = "ResPackage";
    static constexpr const char* STR_PATH_NAME_ATLAS = "Atlas";
    static constexpr const char* STR_PATH_NAME_SPRITE = "Sprite";
    static constexpr const char* STR_PATH_NAME_CONFIG = "Config";
    static constexpr const char* STR_PATH_NAME_MODEL = "Model";
    static constexpr const char* STR_PATH_NAME_LUASCRIPT = package::kScriptFolder;
    static constexpr const char* STR_FILE_NAME_VRES = package::kResVersionFile;
    static constexpr const char* STR_FILE_NAME_VAPP = package::kAppVersionFile;
    static constexpr const char* STR_FILE_NAME_VCOM = package::kResListFile;
    static constexpr const char* STR_FILE_NAME_VCOM_OLD = package::kResListFileOld;

    // The bundle decryption key: a placeholder until the package record
    // installs its value. A secret: never logged.
    static std::string ECode;
    // When not empty, preloaded and unloaded bundle names get "." + it.
    static std::string ABVariant;

    // The platform values the roots are built from: the app services' until
    // set here (tools and tests set them). The platform name falls back to
    // "Android" when the services give none.
    static void SetPlatformPaths(std::string persistentDataPath, std::string streamingAssetsPath,
                                 std::string dataPath);
    static void SetPlatformName(std::string platformName);
    static std::string PlatformName();

    // persistent data directory + "/HotData/" + platform name
    static std::string GetPersistentDataPath();
    // shipped-content directory + "/HotData/" + platform name
    static std::string GetStreamingAssetsPath();
    // app data directory + "/../../dev_Code/" (a developer-machine folder)
    static std::string GetDevScriptPath();
    static std::string GetLocalAssetDataPath();

    // Backslashes become "/", and "Assets/ResPackage/" is put in front unless
    // the path already begins with it.
    static std::string GetAssetFullPath(std::string_view filePath);
    static std::string GetAssetName(std::string_view filePath);
    // Every folder outside "Atlas" is one bundle; every atlas file under
    // "Atlas" is a bundle of its own. A path outside the root comes back
    // unchanged with an error line; a path with no folder below the root has
    // no bundle name: empty, with the same error line.
    static std::string GetAssetBundleName(std::string_view assetAbsolutePath);

    static bool IsPersistentExsits(std::string_view filePath);
    // The persistent copy when it exists, otherwise the shipped one.
    static std::string GetAssetBundlePath(std::string_view filePath);
    // The same choice; pathType is 0 for the persistent root, 1 for the shipped.
    static std::string GetLocalVersionFilePath(std::string_view filePath, int& pathType);
    // Whether the resource downloader skips the entry (version files, archives).
    static bool IsIgnoreRes(std::string_view name);
};

}  // namespace cove
