#pragma once
// The names of the files a game package is made of, as the runtime reads
// them and cove-pack writes them. The runtime's classes carry them under
// their own constant names (VersionConfig::FILE_NAME_RECORD,
// AssetBundleConfig::STR_FILE_NAME_VRES, ...), defined from these.
#include <string>
#include <string_view>

namespace cove::package {

// The package record: the built-in text resource and the stored or
// downloaded copy (persistent data directory, content server).
inline constexpr std::string_view kRecordResource = "Config/record_list";
inline constexpr std::string_view kRecordFilePath = "/record_list.bytes";
inline constexpr std::string_view kRecordFile = kRecordFilePath.substr(1);
// The run settings (key-value text).
inline constexpr std::string_view kRunSettingsFilePath = "/test_inf.bytes";
inline constexpr std::string_view kRunSettingsFile = kRunSettingsFilePath.substr(1);

// The version files of a hot-data folder and of the content server.
inline constexpr const char* kAppVersionFile = "vapp.bytes";
inline constexpr const char* kResVersionFile = "vres.bytes";
inline constexpr const char* kResListFile = "vcom.bytes";
// The resource list's name in older packages.
inline constexpr const char* kResListFileOld = "vcommon.bytes";

// Script modules: "LuaScripts/<module path>.lua.bytes".
inline constexpr const char* kScriptFolder = "LuaScripts";
inline constexpr std::string_view kScriptExtension = ".lua.bytes";
// The archives shipped in the streaming directory.
inline constexpr const char* kScriptArchive = "LuaScripts.zip";
inline constexpr const char* kConfigArchive = "Config.zip";

// The entry of a script module below the hot-data folder.
inline std::string ScriptEntry(std::string_view module) {
    return std::string(kScriptFolder) + "/" + std::string(module) + std::string(kScriptExtension);
}

}  // namespace cove::package
