#pragma once
// A package folder as a packer lays it out (see docs/package.md), made by a
// test: build settings, the built-in record under the record key, the first
// scene, and an app home whose secrets file holds the record key.
#include <filesystem>
#include <string>

#include "tests/startup/record_fixture.h"
#include "tests/support/test_support.h"

namespace cove::test {

class TestPackage {
public:
    // The first scene: the shared curves, the boot component and, when
    // given, more root nodes (JSON objects, comma-separated).
    static std::string FirstScene(const std::string& extraNodes = "") {
        std::string scene = R"({ "nodes": [
  { "name": "Static_Curves", "components": [ { "type": "AniCurves", "fields": { "m_Curves": [
      { "keys": [ [0, 0, 0, 1], [1, 1, 1, 0] ] } ] } } ] },
  { "name": "Boot", "components": [ { "type": "App", "fields": {
      "m_KeyRecordFile": { "secret": "record_key" }, "m_UrlID": 0, "m_ResourcesMode": 2,
      "m_VtResolution": [1080, 1920] } } ] })";
        if (!extraNodes.empty()) scene += ",\n  " + extraNodes;
        return scene + " ] }\n";
    }

    explicit TestPackage(const RecordSection& section, const std::string& scene = FirstScene()) {
        WriteFileBytes(Root() / "build_settings.json",
                       std::string(R"({ "first_scene": "Scenes/Boot.scene", "package_identifier": ")") +
                           kPackageId + R"(", "app_version": ")" + kAppVersion +
                           R"(", "platform": "Android", "dev_key_endpoint": "" })");
        WriteFileBytes(Root() / "Resources" / "Config" / "record_list.bytes",
                       EncryptRecord(RecordJson(section)));
        WriteFileBytes(Root() / "Scenes" / "Boot.scene", scene);
        std::filesystem::create_directories(Root() / "StreamingAssets" / "HotData" / "Android");
        WritePrivateFile(Home() / "secrets.json", std::string(R"({ "record_key": ")") + kRecordKey + "\" }");
    }

    std::filesystem::path Root() const { return dir.path() / "package"; }
    std::filesystem::path Home() const { return dir.path() / "home"; }
    std::filesystem::path Persistent() const { return Home() / "persistent"; }

    TempDir dir;
};

}  // namespace cove::test
