#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "assets/bundle_file.h"
#include "base/task.h"
#include "core/aes.h"
#include "core/kv_text_tool.h"
#include "core/rijndael.h"
#include "core/xxtea.h"
#include "engine/resources.h"
#include "files/file_utility.h"
#include "tests/tools/cove_pack/pack_fixture.h"

namespace cove {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Every file below `root` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[e.path().lexically_relative(root).generic_string()] = test::ReadFileBytes(e.path());
    return out;
}

// The lines "path = digest" of a list, as a map.
std::map<std::string, std::string> ListEntries(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find(" = ");
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return out;
}

std::string StripZeros(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Waits until the file system clock has moved on, so that a rewrite of a
// source gets another modification time than the build saw.
void TouchLater(test::PackProject& p, const std::string& rel, const std::string& content) {
    auto before = fs::last_write_time(p.project() / rel);
    for (int i = 0; i < 200; ++i) {
        p.Write(rel, content);
        if (fs::last_write_time(p.project() / rel) != before) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class ContentBuild : public ::testing::Test {
protected:
    void SetUp() override {
        p.WriteProjectFile();
        p.WriteSources();
    }
    pack::BuildResult BuildOk(std::vector<std::string> addresses = {}) {
        auto result = p.Build(std::move(addresses));
        EXPECT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
        return result;
    }
    test::PackProject p;
};

TEST_F(ContentBuild, RecordDecryptsWithTheRecordKeyToTheProjectsSection) {
    BuildOk({"content=http://127.0.0.1:45678"});
    const fs::path builtIn = p.out() / "package/Resources/Config/record_list.bytes";
    EXPECT_EQ(test::ReadFileBytes(builtIn), test::ReadFileBytes(p.out() / "content/1.0.0/record_list.bytes"));

    const std::string json = test::OpensslDecryptEcb(builtIn, p.secrets().record_key, true, false);
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(json.c_str()).HasParseError()) << json;
    ASSERT_TRUE(doc.HasMember("com.example.test"));
    const auto& s = doc["com.example.test"];
    EXPECT_STREQ("http://127.0.0.1:45678", s["ftp"].GetString());
    EXPECT_EQ(p.secrets().encrypt_key_ab, s["encrypt_key_ab"].GetString());
    EXPECT_EQ(p.secrets().xxtea_sign, s["xxtea_sign"].GetString());
    EXPECT_EQ(p.secrets().xxtea_key, s["xxtea_key"].GetString());
    EXPECT_EQ(p.secrets().aes_key, s["aes_key"].GetString());
    EXPECT_EQ(p.secrets().encrypt_key, s["encrypt_key"].GetString());
    const auto& uc = s["server_info"]["0"]["3"];
    EXPECT_STREQ("http://127.0.0.1:3", uc["url"].GetString());
    EXPECT_STREQ("c3", uc["channel"].GetString());
    EXPECT_EQ(p.secrets().server_info.at("0").at("3").secret, uc["secret"].GetString());
    EXPECT_EQ(p.secrets().server_info.at("0").at("3").sign, uc["sign"].GetString());
    EXPECT_EQ(1001, s["server_info"]["0"]["4"]["flag"].GetInt());
}

TEST_F(ContentBuild, ScriptEntriesDecryptWithTheScriptKey) {
    BuildOk();
    test::TempDir unpacked;
    auto zip = test::PythonUnzip(p.PackageHotData() / "LuaScripts.zip", unpacked.path());
    EXPECT_EQ(
        (Names{"LuaScripts/Main.lua.bytes", "LuaScripts/empty.lua.bytes", "LuaScripts/ui/hello.lua.bytes"}),
        zip.names);
    for (const auto& date : zip.dates) EXPECT_EQ("1980-1-1 0:0:0", date);
    for (const auto& [entry, source] :
         std::map<std::string, std::string>{{"LuaScripts/Main.lua.bytes", "scripts/Main.lua"},
                                            {"LuaScripts/ui/hello.lua.bytes", "scripts/ui/hello.lua"},
                                            {"LuaScripts/empty.lua.bytes", "scripts/empty.lua"}}) {
        const std::string packed = test::ReadFileBytes(unpacked.path() / entry);
        const std::string plain = test::ReadFileBytes(p.project() / source);
        if (!plain.empty()) {
            EXPECT_TRUE(packed.starts_with(p.secrets().xxtea_sign)) << entry;
            EXPECT_NE(std::string::npos, packed.size()) << entry;
            EXPECT_EQ(std::string::npos, packed.find("function")) << entry;
        }
        EXPECT_EQ(plain, test::ReferenceXxteaDecrypt(packed, p.secrets().xxtea_sign, p.secrets().xxtea_key))
            << entry;
        EXPECT_EQ(packed, test::ReadFileBytes(p.ContentHotData() / entry)) << entry;
    }
}

TEST_F(ContentBuild, TablesDecryptWithTheConfigKey) {
    BuildOk();
    test::TempDir unpacked;
    auto zip = test::PythonUnzip(p.PackageHotData() / "Config.zip", unpacked.path());
    EXPECT_EQ((Names{"Config/comm/item.bytes", "Config/s1/shop.bytes"}), zip.names);
    for (const auto& [entry, source] :
         std::map<std::string, std::string>{{"Config/comm/item.bytes", "config/comm/item.json"},
                                            {"Config/s1/shop.bytes", "config/s1/shop.json"}}) {
        const fs::path file = unpacked.path() / entry;
        EXPECT_EQ(0u, fs::file_size(file) % 16) << entry;
        EXPECT_EQ(test::ReadFileBytes(p.project() / source),
                  StripZeros(test::OpensslDecryptEcb(file, p.secrets().aes_key, false, true)))
            << entry;
    }
}

TEST_F(ContentBuild, EveryListedDigestMatchesTheFile) {
    BuildOk();
    const std::string key = p.secrets().encrypt_key;
    EXPECT_EQ("1.0.0", test::OpensslDecryptEcb(p.ContentHotData() / "vapp.bytes", key, true, false));
    EXPECT_EQ("1", test::OpensslDecryptEcb(p.ContentHotData() / "vres.bytes", key, true, false));
    const std::string list = test::OpensslDecryptEcb(p.ContentHotData() / "vcom.bytes", key, true, false);
    auto entries = ListEntries(list);
    EXPECT_EQ((Names{"Android", "Config/comm/item.bytes", "Config/s1/shop.bytes", "LuaScripts/Main.lua.bytes",
                     "LuaScripts/empty.lua.bytes", "LuaScripts/ui/hello.lua.bytes", "ui/hello"}),
              [&] {
                  Names names;
                  for (const auto& [k, v] : entries) names.push_back(k);
                  return names;
              }());
    for (const auto& [path, digest] : entries) {
        EXPECT_EQ(digest, test::OpensslMd5(p.ContentHotData() / path)) << path;
        EXPECT_EQ(32u, digest.size());
    }
    // The shipped list is the same, so a first run fetches nothing.
    EXPECT_EQ(list, test::OpensslDecryptEcb(p.PackageHotData() / "vcom.bytes", key, true, false));
    EXPECT_EQ(test::ReadFileBytes(p.ContentHotData() / "ui/hello"),
              test::ReadFileBytes(p.PackageHotData() / "ui/hello"));
}

TEST_F(ContentBuild, EveryGroupGetsItsOwnFolder) {
    p.WriteProjectFile("1", R"(["0", "7"])");
    BuildOk();
    auto zero = Snapshot(p.ContentHotData("0"));
    EXPECT_EQ(zero, Snapshot(p.ContentHotData("7")));
    EXPECT_TRUE(zero.contains("LuaScripts/ui/hello.lua.bytes"));
}

TEST_F(ContentBuild, ServerFilesNameTheAddressesAndKeepSecretsInThePrivateFile) {
    BuildOk({"uc=http://127.0.0.1:5001", "gs=http://127.0.0.1:5002", "sdk=http://127.0.0.1:5003",
             "key=http://127.0.0.1:5004", "tcp=127.0.0.1:5005"});
    const std::string servers = test::ReadFileBytes(p.out() / "servers/servers.json");
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(servers.c_str()).HasParseError());
    EXPECT_STREQ("dev", doc["env"].GetString());
    EXPECT_STREQ("http://127.0.0.1:1", doc["content"].GetString());
    EXPECT_STREQ("http://127.0.0.1:5001", doc["uc"].GetString());
    EXPECT_STREQ("http://127.0.0.1:5002", doc["gs"].GetString());
    EXPECT_STREQ("http://127.0.0.1:5003", doc["sdk"].GetString());
    EXPECT_STREQ("http://127.0.0.1:5004", doc["key"].GetString());
    EXPECT_STREQ("127.0.0.1:5005", doc["tcp"].GetString());
    EXPECT_STREQ("config_files.json", doc["config_files"].GetString());
    for (const auto& name : {"servers.json", "config_files.json"}) {
        const std::string text = test::ReadFileBytes(p.out() / "servers" / name);
        EXPECT_EQ(std::string::npos, text.find(p.secrets().record_key)) << name;
        EXPECT_EQ(std::string::npos, text.find(p.secrets().server_info.at("0").at("3").secret)) << name;
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat((p.out() / "servers/secrets.json").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    rapidjson::Document secrets;
    secrets.Parse(test::ReadFileBytes(p.out() / "servers/secrets.json").c_str());
    EXPECT_EQ(p.secrets().record_key, secrets["record_key"].GetString());
    EXPECT_EQ(p.secrets().server_info.at("0").at("4").sign,
              secrets["server_info"]["0"]["4"]["sign"].GetString());
    EXPECT_STREQ("c3", secrets["server_info"]["0"]["3"]["channel"].GetString());

    rapidjson::Document config;
    config.Parse(test::ReadFileBytes(p.out() / "servers/config_files.json").c_str());
    EXPECT_STREQ("Config/comm|Config/s1", config["ver"].GetString());
    EXPECT_EQ(test::OpensslMd5(p.out() / "servers/config/Config/comm/item.bytes"),
              config["folders"]["Config/comm"]["item.bytes"].GetString());
    EXPECT_EQ(test::ReadFileBytes(p.ContentHotData() / "Config/comm/item.bytes"),
              test::ReadFileBytes(p.out() / "servers/config/Config/comm/item.bytes"));

    rapidjson::Document settings;
    settings.Parse(test::ReadFileBytes(p.out() / "package/build_settings.json").c_str());
    EXPECT_STREQ("Android", settings["platform"].GetString());
    EXPECT_STREQ("com.example.test", settings["package_identifier"].GetString());
    EXPECT_STREQ("Scenes/Boot.scene", settings["first_scene"].GetString());
    EXPECT_STREQ("http://127.0.0.1:5004", settings["dev_key_endpoint"].GetString());
    EXPECT_TRUE(settings["hotupdate"]["check_digests"].GetBool()) << "its lists hold the MD5 of the bytes";
    EXPECT_TRUE(settings["dev_sign_in"]["enabled"].GetBool()) << "a dev build signs in with the dev account";
    // No scene in the project or a base package: the default boot scene,
    // which takes the record key from the development key endpoint.
    const std::string scene = test::ReadFileBytes(p.out() / "package/Scenes/Boot.scene");
    EXPECT_NE(std::string::npos, scene.find(R"("type": "App")")) << scene;
    EXPECT_NE(std::string::npos, scene.find(R"({"name": "Entity"})")) << scene;
    EXPECT_EQ(std::string::npos, scene.find("m_KeyRecordFile")) << scene;
    EXPECT_EQ("res_mode = 2\nurl_id = 0\n", test::ReadFileBytes(p.out() / "content/1.0.0/test_inf.bytes"));
}

TEST_F(ContentBuild, OnlyTheDevEnvironmentEnablesTheDevelopmentSignIn) {
    std::string project = test::ReadFileBytes(p.project() / "cove.json");
    const std::string dev = "\"dev\": {";
    project.replace(project.find(dev), dev.size(), "\"live\": {");
    p.Write("cove.json", project);
    pack::BuildOptions options;
    options.project = p.project();
    options.secretsFile = p.secretsFile();
    options.out = p.out();
    options.environment = "live";
    auto result = pack::BuildProject(options);
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
    rapidjson::Document settings;
    settings.Parse(test::ReadFileBytes(p.out() / "package/build_settings.json").c_str());
    EXPECT_FALSE(settings.HasMember("dev_sign_in"));
}

TEST_F(ContentBuild, UnchangedSourcesWriteNothingTheSecondTime) {
    BuildOk();
    auto before = Snapshot(p.out());
    auto second = BuildOk();
    EXPECT_EQ(Names{}, second.written);
    EXPECT_EQ(0u, second.summary.changedSources);
    EXPECT_EQ(before, Snapshot(p.out()));
}

TEST_F(ContentBuild, OneChangedScriptRewritesOnlyItsModuleItsArchiveAndTheLists) {
    BuildOk();
    auto before = Snapshot(p.out());
    TouchLater(p, "scripts/ui/hello.lua", "local M = {}\nfunction M.Name() return 'changed' end\nreturn M\n");
    auto second = BuildOk();
    EXPECT_EQ(1u, second.summary.changedSources);
    EXPECT_EQ(
        (Names{".cache/state", "content/1.0.0/0/Android/LuaScripts/ui/hello.lua.bytes",
               "content/1.0.0/0/Android/vcom.bytes", "package/StreamingAssets/HotData/Android/LuaScripts.zip",
               "package/StreamingAssets/HotData/Android/vcom.bytes"}),
        second.written);
    // The other archive entries are taken over as they were stored.
    test::TempDir unpacked;
    test::PythonUnzip(p.PackageHotData() / "LuaScripts.zip", unpacked.path());
    EXPECT_EQ(before.at("content/1.0.0/0/Android/LuaScripts/Main.lua.bytes"),
              test::ReadFileBytes(unpacked.path() / "LuaScripts/Main.lua.bytes"));
    EXPECT_EQ(
        "local M = {}\nfunction M.Name() return 'changed' end\nreturn M\n",
        test::ReferenceXxteaDecrypt(test::ReadFileBytes(unpacked.path() / "LuaScripts/ui/hello.lua.bytes"),
                                    p.secrets().xxtea_sign, p.secrets().xxtea_key));
}

TEST_F(ContentBuild, BundlesArePackedAgainOnlyWhenTheirSourcesChange) {
    BuildOk();
    const fs::path cached = p.out() / ".cache/bundles/ui/hello";
    const auto sealedAt = fs::last_write_time(cached);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto unchanged = BuildOk();
    EXPECT_EQ(sealedAt, fs::last_write_time(cached));
    EXPECT_EQ(1u, unchanged.summary.bundles);

    TouchLater(p, "assets/UI/Hello/Sans.ttf", "other font bytes");
    auto changed = BuildOk();
    // The manifest bundle seals to the same bytes: its dependencies did not change.
    EXPECT_EQ((std::vector<std::string>{".cache/state", "content/1.0.0/0/Android/ui/hello",
                                        "content/1.0.0/0/Android/vcom.bytes",
                                        "package/StreamingAssets/HotData/Android/ui/hello",
                                        "package/StreamingAssets/HotData/Android/vcom.bytes"}),
              changed.written);
    auto bundle =
        BundleFile::Open(test::ReadFileBytes(p.ContentHotData() / "ui/hello"), p.secrets().encrypt_key_ab);
    ASSERT_TRUE(bundle);
    EXPECT_EQ("other font bytes", bundle->Payload(bundle->entries[1]));
}

TEST_F(ContentBuild, ANewResourceVersionListsTheNewDigestOfTheOneChangedFile) {
    BuildOk();
    const std::string key = p.secrets().encrypt_key;
    auto oldList = ListEntries(test::OpensslDecryptEcb(p.ContentHotData() / "vcom.bytes", key, true, false));
    p.WriteProjectFile("2");
    TouchLater(p, "config/comm/item.json", R"([{"id": 1, "name": "sea shell"}])");
    BuildOk();
    EXPECT_EQ("2", test::OpensslDecryptEcb(p.ContentHotData() / "vres.bytes", key, true, false));
    auto newList = ListEntries(test::OpensslDecryptEcb(p.ContentHotData() / "vcom.bytes", key, true, false));
    Names changed;
    for (const auto& [path, digest] : newList)
        if (oldList[path] != digest) changed.push_back(path);
    EXPECT_EQ(Names{"Config/comm/item.bytes"}, changed);
    EXPECT_EQ(newList["Config/comm/item.bytes"],
              test::OpensslMd5(p.ContentHotData() / "Config/comm/item.bytes"));
}

TEST_F(ContentBuild, SameSourcesAndKeysGiveIdenticalBytes) {
    BuildOk();
    pack::BuildOptions options;
    options.project = p.project();
    options.secretsFile = p.secretsFile();
    options.out = p.dir() / "second";
    ASSERT_TRUE(pack::BuildProject(options).ok);
    auto a = Snapshot(p.out()), b = Snapshot(p.dir() / "second");
    a.erase(".cache/state");
    b.erase(".cache/state");
    EXPECT_EQ(a, b);
}

TEST_F(ContentBuild, RemovedSourcesLeaveTheOutput) {
    BuildOk();
    p.Remove("scripts/ui/hello.lua");
    p.Remove("assets/UI/Hello/HelloView.prefab");
    p.Remove("assets/UI/Hello/Sans.ttf");
    auto second = BuildOk();
    EXPECT_TRUE(std::find(second.removed.begin(), second.removed.end(),
                          "content/1.0.0/0/Android/LuaScripts/ui/hello.lua.bytes") != second.removed.end());
    EXPECT_FALSE(fs::exists(p.ContentHotData() / "LuaScripts/ui/hello.lua.bytes"));
    EXPECT_FALSE(fs::exists(p.ContentHotData() / "ui/hello"));
    EXPECT_FALSE(fs::exists(p.PackageHotData() / "ui/hello"));
    test::TempDir unpacked;
    EXPECT_EQ((Names{"LuaScripts/Main.lua.bytes", "LuaScripts/empty.lua.bytes"}),
              test::PythonUnzip(p.PackageHotData() / "LuaScripts.zip", unpacked.path()).names);
}

TEST_F(ContentBuild, ALuaSyntaxErrorNamesFileAndLineAndLeavesTheOutputAsItWas) {
    BuildOk();
    auto before = Snapshot(p.out());
    TouchLater(p, "scripts/ui/hello.lua", "local M = {}\nfunction M.Name( return 1 end\nreturn M\n");
    p.Write("config/comm/extra.json", "[]");
    auto result = p.Build();
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(1u, result.errors.size());
    EXPECT_TRUE(result.errors[0].starts_with("scripts/ui/hello.lua:2:")) << result.errors[0];
    EXPECT_EQ(Names{}, result.written);
    EXPECT_EQ(before, Snapshot(p.out()));
}

TEST_F(ContentBuild, AFailedFirstBuildDoesNotLockTheOutputFolder) {
    p.Write("assets/UI/Hello/Bad.prefab", R"({"root": {"name": "Bad", "components": [{"type": "Nope"}]}})");
    auto failed = p.Build();
    ASSERT_FALSE(failed.ok);
    EXPECT_NE(std::string::npos, failed.errors[0].find("unknown component type")) << failed.errors[0];
    EXPECT_FALSE(fs::exists(p.out() / "content"));
    p.Remove("assets/UI/Hello/Bad.prefab");
    BuildOk();
}

TEST_F(ContentBuild, DamagedOrMissingOutputsAreMadeAgain) {
    BuildOk();
    auto before = Snapshot(p.out());
    test::WriteFileBytes(p.PackageHotData() / "LuaScripts.zip", "not an archive");
    fs::remove(p.ContentHotData() / "Config/s1/shop.bytes");
    fs::remove(p.out() / "servers/config/Config/comm/item.bytes");
    auto again = BuildOk();
    // The state records the new files' stats; every output is as it was.
    auto after = Snapshot(p.out());
    before.erase(".cache/state");
    after.erase(".cache/state");
    EXPECT_EQ(before, after);
    EXPECT_EQ(1u, again.summary.changedSources);  // the table whose content file was gone
}

TEST(ContentChecks, TablesMustBeArraysOfRowsWithDistinctIds) {
    struct Case {
        std::string json;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {R"([{"id": 1}, {"id": "1b"}])", ""},
        {"[]", ""},
        {R"([{"id": 1}, {"id": 2}, {"id": "1"}])", "t.json: row 3 repeats the id 1 of row 1"},
        {R"({"id": 1})", "t.json: a table is a JSON array of rows"},
        {R"([{"id": 1}, {"name": "x"}])", "t.json: row 2 has no \"id\""},
        {R"([{"id": null}])", "t.json: row 1 has no \"id\""},
        {R"([1])", "t.json: row 1 is not an object"},
        {"[\n{\"id\": 1},\n{\"id\" 2}\n]", "t.json:3: Missing a colon after a name of object member."},
        // Text after an embedded NUL would be cut off by the zero padding's removal.
        {std::string("[{\"id\": 1}]\0junk", 16), "t.json:1: a NUL byte inside the table"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(c.error[0] == '\0', pack::CheckTable(c.json, "t.json", error)) << c.json;
        EXPECT_EQ(c.error, error) << c.json;
    }
}

TEST(ContentChecks, TablesFollowTheSchemaBesideThem) {
    const std::string rowSchema = R"({"type": "array", "items": {"type": "object", "required": ["id", "price"],
        "properties": {"price": {"type": "integer", "minimum": 0}, "tags": {"items": {"type": "string"}}}},
        "maxItems": 3})";
    struct Case {
        std::string json, schema;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {R"([{"id": 1, "price": 5}, {"id": 2, "price": 0, "tags": ["a"]}])", rowSchema, ""},
        {R"([{"id": 1, "price": 5}, {"id": 2, "price": -1}])", rowSchema,
         "t.json: row 2 at #/price breaks the rule \"minimum\" of t.schema.json (#/items/properties/price)"},
        {R"([{"id": 1, "price": 5, "tags": ["a", 3]}])", rowSchema,
         "t.json: row 1 at #/tags/1 breaks the rule \"type\" of t.schema.json (#/items/properties/tags/items)"},
        {R"([{"id": 1}])", rowSchema,
         "t.json: row 1 at # breaks the rule \"required\" of t.schema.json (#/items)"},
        {R"([{"id": 1, "price": 1}, {"id": 2, "price": 1}, {"id": 3, "price": 1}, {"id": 4, "price": 1}])",
         rowSchema, "t.json: the table at # breaks the rule \"maxItems\" of t.schema.json (#)"},
        {"[]", "{\"type\": ", "t.schema.json: Invalid value. (at 9)"},
        {"[]", R"({"$ref": "#"})", "t.schema.json: a $ref chain comes back to itself at #"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(c.error[0] == '\0', pack::CheckTableSchema(c.json, c.schema, "t.json", "t.schema.json", error))
            << c.json;
        EXPECT_EQ(c.error, error) << c.json;
    }
}

TEST_F(ContentBuild, ATableRefusedByItsSchemaFailsTheBuild) {
    p.Write("config/comm/shop.json", R"([{"id": 1, "price": 10}, {"id": 2, "price": "ten"}])");
    p.Write("config/comm/shop.schema.json",
            R"({"items": {"properties": {"price": {"type": "integer"}}}})");
    auto result = p.Build();
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(1u, result.errors.size());
    EXPECT_EQ("config/comm/shop.json: row 2 at #/price breaks the rule \"type\" of config/comm/shop.schema.json "
              "(#/items/properties/price)",
              result.errors[0]);
    // Fixed, it builds, and the schema is not packed as a table of its own.
    p.Write("config/comm/shop.json", R"([{"id": 1, "price": 10}, {"id": 2, "price": 12}])");
    BuildOk();
    EXPECT_TRUE(fs::exists(p.out() / "servers/config/Config/comm/shop.bytes"));
    EXPECT_FALSE(fs::exists(p.out() / "servers/config/Config/comm/shop.schema.bytes"));
    // A schema with no table beside it is a warning.
    p.Write("config/comm/gone.schema.json", "{}");
    const auto warned = BuildOk().warnings;
    EXPECT_EQ(1, std::count(warned.begin(), warned.end(),
                            "config/comm/gone.schema.json checks nothing: there is no config/comm/gone.json"));
    // A schema changed on its own is checked again, though its table is not packed again.
    p.Write("config/comm/shop.schema.json", R"({"items": {"properties": {"price": {"maximum": 11}}}})");
    result = p.Build();
    ASSERT_EQ(1u, result.errors.size());
    EXPECT_TRUE(result.errors[0].starts_with("config/comm/shop.json: row 2 at #/price breaks the rule \"maximum\""))
        << result.errors[0];
}

TEST(ContentChecks, LuaSyntaxErrorsNameTheFileAndLine) {
    std::string error;
    EXPECT_TRUE(pack::CheckLuaSyntax("return 1\n", "scripts/a.lua", error));
    EXPECT_FALSE(pack::CheckLuaSyntax("local x = 1\nlocal y = = 2\n", "scripts/a.lua", error));
    EXPECT_TRUE(error.starts_with("scripts/a.lua:2: ")) << error;
    // A precompiled chunk is not a source the packer can check.
    EXPECT_FALSE(pack::CheckLuaSyntax("\x1bLua", "scripts/b.lua", error));
}

TEST_F(ContentBuild, RefusesInputsThatWouldLeakOrMisplaceSecrets) {
    struct Case {
        std::string name;
        std::function<void(test::PackProject&)> setUp;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"secrets open to others",
         [](test::PackProject& q) { fs::permissions(q.secretsFile(), fs::perms(0644)); },
         "is open to other users (mode 0644)"},
        {"secret in the project",
         [](test::PackProject& q) {
             std::string text = test::ReadFileBytes(q.project() / "cove.json");
             text.replace(text.find("\"channel\": \"c1\""), 15, "\"channel\": \"c1\", \"secret\": \"s\"");
             q.Write("cove.json", text);
         },
         "endpoint secrets belong in the secrets file, not in the project"},
        {"no secrets for a selector",
         [](test::PackProject& q) {
             std::string text = test::ReadFileBytes(q.project() / "cove.json");
             text.replace(text.find("\"0\": {"), 6, "\"5\": {");
             text.replace(text.find("\"key\": \"\","), 10, "\"key\": \"\", \"url_id\": \"5\",");
             q.Write("cove.json", text);
         },
         "the secrets file has no secrets for server 5 endpoint 1"},
        {"foreign output folder",
         [](test::PackProject& q) { test::WriteFileBytes(q.out() / "mine.txt", "x"); },
         "holds files that no build wrote"},
        {"output inside the project",
         [](test::PackProject& q) { fs::create_directories(q.project() / "out"); }, ""},
    };
    for (const auto& c : cases) {
        test::PackProject q;
        q.WriteProjectFile();
        q.WriteSources();
        c.setUp(q);
        pack::BuildResult result;
        if (c.name == "output inside the project") {
            pack::BuildOptions options;
            options.project = q.project();
            options.secretsFile = q.secretsFile();
            options.out = q.project() / "out";
            result = pack::BuildProject(options);
        } else {
            result = q.Build();
        }
        ASSERT_FALSE(result.ok) << c.name;
        const std::string expected =
            c.error.empty() ? "the output folder must lie outside the project" : c.error;
        EXPECT_NE(std::string::npos, result.errors[0].find(expected)) << c.name << ": " << result.errors[0];
        for (const auto& e : result.errors) {
            EXPECT_EQ(std::string::npos, e.find(q.secrets().record_key)) << c.name;
            EXPECT_EQ(std::string::npos, e.find(q.secrets().aes_key)) << c.name;
        }
    }
}

// Every hot-updatable file is an entry "path = digest" of the resource list
// and is fetched at the folder's URL + "/" + path.
TEST_F(ContentBuild, RefusesPathsTheResourceListOrTheirURLCannotCarry) {
    struct Case {
        const char* file;
        const char* text;
        const char* error;  // empty: builds, with a warning
    };
    const Case cases[] = {
        {"scripts/a=b.lua", "return 1\n", "the character \"=\""},
        {"scripts/why?.lua", "return 1\n", "the character \"?\""},
        {"scripts/ui/no#1.lua", "return 1\n", "the character \"#\""},
        {"config/comm/100%.json", "[]", "the character \"%\""},
        {"scripts/back\\slash.lua", "return 1\n", "the character \"\\\""},
        {"scripts/tab\there.lua", "return 1\n", "a control character"},
        {"scripts/ lead.lua", "return 1\n", "white space at the start or end"},
        {"config/comm /x.json", "[]", "white space at the start or end"},
        {"config/a|b/x.json", "[]", "a table folder cannot hold \"|\""},
        {"assets/UI/Hash#Tag/View.prefab", R"({"root": {"name": "View"}})",
         "the bundle name ui/hash#tag holds"},
        {"scripts/my file.lua", "return 1\n", ""},
    };
    for (const auto& c : cases) {
        test::PackProject q;
        q.WriteProjectFile();
        q.WriteSources();
        q.Write(c.file, c.text);
        auto result = q.Build();
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(result.ok) << c.file << ": " << (result.errors.empty() ? "" : result.errors[0]);
            EXPECT_TRUE(std::any_of(result.warnings.begin(), result.warnings.end(), [](const std::string& w) {
                return w.find("a space in the path") != std::string::npos;
            })) << c.file;
            continue;
        }
        ASSERT_FALSE(result.ok) << c.file;
        EXPECT_NE(result.errors[0].find(c.error), std::string::npos) << c.file << ": " << result.errors[0];
        EXPECT_FALSE(fs::exists(q.out() / "content")) << c.file;
    }
}

// A resource version the runtime cannot compare would never update; a
// server selector without a member leaves the runtime without its URL table.
TEST_F(ContentBuild, RefusesVersionsAndSelectorsTheRuntimeCannotUse) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* error;  // empty: the build passes
    };
    const Case cases[] = {
        {"integer version", "\"res_version\": \"1\"", "\"res_version\": \"12\"", ""},
        {"dotted version", "\"res_version\": \"1\"", "\"res_version\": \"1.0.10\"", ""},
        {"four parts", "\"res_version\": \"1\"", "\"res_version\": \"1.0.10.2\"", ""},
        {"two parts", "\"res_version\": \"1\"", "\"res_version\": \"1.0\"", "\"res_version\" must be"},
        {"a word", "\"res_version\": \"1\"", "\"res_version\": \"1.0.x\"", "\"res_version\" must be"},
        {"empty part", "\"res_version\": \"1\"", "\"res_version\": \"1..2\"", "\"res_version\" must be"},
        {"selector outside the table", "\"key\": \"\",", "\"key\": \"\", \"url_id\": \"2\",",
         "the server selector 2 has no member"},
        {"run settings selector outside the table", "\"key\": \"\",",
         "\"key\": \"\", \"run_settings\": {\"res_mode\": 2, \"url_id\": 3},",
         "the server selector 3 has no member"},
        {"run settings selector left alone", "\"key\": \"\",",
         "\"key\": \"\", \"run_settings\": {\"url_id\": -1},", ""},
    };
    for (const auto& c : cases) {
        test::PackProject q;
        q.WriteProjectFile();
        q.WriteSources();
        std::string text = test::ReadFileBytes(q.project() / "cove.json");
        ASSERT_NE(text.find(c.from), std::string::npos) << c.name;
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        q.Write("cove.json", text);
        auto result = q.Build();
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(result.ok) << c.name << ": " << (result.errors.empty() ? "" : result.errors[0]);
        } else {
            ASSERT_FALSE(result.ok) << c.name;
            EXPECT_NE(result.errors[0].find(c.error), std::string::npos)
                << c.name << ": " << result.errors[0];
        }
    }
}

// The runtime's own readers over the built package: the built-in record
// resource, the record cipher, the installed script and config keys.
TEST_F(ContentBuild, TheRuntimeReadsThePackageFromItsRecord) {
    BuildOk();
    Resources resources(p.out() / "package" / "Resources");
    auto record = resources.LoadText("Config/record_list");
    ASSERT_TRUE(record);
    auto json = Rijndael::Instance().DecryptBase64(*record, p.secrets().record_key);
    ASSERT_TRUE(json);
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(json->c_str()).HasParseError());
    const auto& s = doc["com.example.test"];

    ASSERT_TRUE(XXTEA::SetEncryptKey(std::string(s["xxtea_sign"].GetString()),
                                     std::string(s["xxtea_key"].GetString())));
    auto script = XXTEA::Decrypt(test::ReadFileBytes(p.ContentHotData() / "LuaScripts/ui/hello.lua.bytes"));
    ASSERT_TRUE(script);
    EXPECT_EQ(test::ReadFileBytes(p.project() / "scripts/ui/hello.lua"), *script);

    AES aes;
    ASSERT_TRUE(aes.SetEncryptKey(std::string(s["aes_key"].GetString()), true));
    EXPECT_EQ(test::ReadFileBytes(p.project() / "config/s1/shop.json"),
              aes.DecryptToStr(test::ReadFileBytes(p.ContentHotData() / "Config/s1/shop.bytes")));

    auto list = Rijndael::Instance().DecryptBase64(test::ReadFileBytes(p.PackageHotData() / "vcom.bytes"),
                                                   std::string(s["encrypt_key"].GetString()));
    ASSERT_TRUE(list);
    KVTextTool kv(*list);
    EXPECT_EQ(test::OpensslMd5(p.ContentHotData() / "ui/hello"), kv.GetValue("ui/hello"));

    auto bundle = BundleFile::Open(test::ReadFileBytes(p.ContentHotData() / "ui/hello"),
                                   s["encrypt_key_ab"].GetString());
    ASSERT_TRUE(bundle);
    Names kinds;
    for (const auto& e : bundle->entries) kinds.push_back(e.name + ":" + AssetTypeName(e.type));
    EXPECT_EQ((Names{"Assets/ResPackage/UI/Hello/HelloView.prefab:Template",
                     "Assets/ResPackage/UI/Hello/Sans.ttf:Font"}),
              kinds);
}

// The shipped archives unpacked the way the runtime's first start unpacks
// them hold exactly the files the content server lists.
TEST_F(ContentBuild, TheRuntimesUnpackingOfTheShippedArchivesMatchesTheLists) {
    BuildOk();
    test::TempDir persistent;
    for (const char* archive : {"LuaScripts.zip", "Config.zip"}) {
        TaskScheduler scheduler;
        FrameClock clock;
        int outcome = 0;
        auto id = scheduler.Start(
            FileUtility::UnZip(test::ReadFileBytes(p.PackageHotData() / archive), persistent.str(),
                               [&](int state, int64_t, const std::optional<std::string>&) {
                                   if (state != 0) outcome = state;
                               }));
        for (int frame = 0; scheduler.IsRunning(id) && frame < 10000; ++frame) {
            clock.frame += 1;
            clock.time += 1.0 / 60;
            clock.realtime = clock.time;
            scheduler.Tick(clock);
        }
        EXPECT_EQ(1, outcome) << archive;
    }
    auto list = ListEntries(
        test::OpensslDecryptEcb(p.PackageHotData() / "vcom.bytes", p.secrets().encrypt_key, true, false));
    size_t unpacked = 0;
    for (const auto& [path, digest] : list) {
        if (!path.starts_with("LuaScripts/") && !path.starts_with("Config/")) continue;
        ++unpacked;
        EXPECT_EQ(digest, test::OpensslMd5(persistent.path() / path)) << path;
    }
    EXPECT_EQ(5u, unpacked);
}

}  // namespace
}  // namespace cove

namespace cove {
namespace {

TEST(ContentBuildCommand, ReportsStagesAndASummaryAndFailsWithoutTouchingTheOutput) {
    test::PackProject p;
    p.WriteProjectFile();
    p.WriteSources();
    const std::string command = std::string(COVE_PACK_BINARY) + " build " +
                                test::Quote(p.project().string()) + " --secrets " +
                                test::Quote(p.secretsFile().string()) + " --out " +
                                test::Quote(p.out().string()) + " --address content=http://127.0.0.1:9" +
                                " --base-package " + test::Quote((p.dir() / "base").string());
    fs::create_directories(p.dir() / "base/Scenes");
    test::WriteFileBytes(p.dir() / "base/Scenes/Boot.scene", R"({"nodes": []})");
    auto first = test::RunCommand(command);
    ASSERT_EQ(0, first.exitCode) << first.output;
    for (const char* line : {"check and pack: 5/5", "content: 1/1", "package: 1/1",
                             "3 scripts, 2 tables, 1 bundles, 2 resources; 5 sources changed"})
        EXPECT_NE(std::string::npos, first.output.find(line)) << line << "\n" << first.output;
    for (const auto& key : {p.secrets().record_key, p.secrets().aes_key, p.secrets().xxtea_key})
        EXPECT_EQ(std::string::npos, first.output.find(key));
    EXPECT_EQ(std::string::npos, first.output.find("default boot scene")) << first.output;
    EXPECT_EQ(R"({"nodes": []})", test::ReadFileBytes(p.out() / "package/Scenes/Boot.scene"));

    p.Write("config/comm/item.json", R"([{"id": 1}, {"id": 1}])");
    auto second = test::RunCommand(command);
    EXPECT_EQ(1, second.exitCode);
    EXPECT_NE(std::string::npos,
              second.output.find("error: config/comm/item.json: row 2 repeats the id 1 of row 1"))
        << second.output;
    EXPECT_NE(std::string::npos, second.output.find("build failed; the output was left as it was"));

    test::WriteFileBytes(p.project() / "keys.json", test::ReadFileBytes(p.secretsFile()));
    ::chmod((p.project() / "keys.json").c_str(), 0600);
    p.Write("config/comm/item.json", "[]");
    auto third = test::RunCommand(
        std::string(COVE_PACK_BINARY) + " build " + test::Quote(p.project().string()) + " --secrets " +
        test::Quote((p.project() / "keys.json").string()) + " --out " + test::Quote(p.out().string()));
    EXPECT_EQ(1, third.exitCode);
    EXPECT_NE(std::string::npos, third.output.find("the secrets file must lie outside the project"))
        << third.output;
}

// The package as the host reads it: build settings naming the first scene,
// which the base package brings, and the built-in resources beside it.
TEST(ContentBuildCommand, TheBuiltPackageStartsInTheHost) {
    test::PackProject p;
    p.WriteProjectFile();
    p.WriteSources();
    fs::create_directories(p.dir() / "base/Scenes");
    test::WriteFileBytes(p.dir() / "base/Scenes/Boot.scene", R"({"nodes": [{"name": "Boot"}]})");
    pack::BuildOptions options;
    options.project = p.project();
    options.secretsFile = p.secretsFile();
    options.out = p.out();
    options.basePackage = p.dir() / "base";
    auto result = pack::BuildProject(options);
    ASSERT_TRUE(result.ok) << result.errors[0];
    EXPECT_TRUE(result.warnings.empty()) << result.warnings[0];

    auto run = test::RunCommand(std::string(COVE_HOST_BINARY) + " --app-home " +
                                test::Quote((p.dir() / "home").string()) + " --package " +
                                test::Quote((p.out() / "package").string()) + " --frames 3 --fast");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("stopped after 3 frames")) << run.output;
}

}  // namespace
}  // namespace cove

namespace cove {
namespace {

TEST_F(ContentBuild, SortingLayersGoIntoThePackageOnceTheyReadAsATable) {
    p.Write("sorting_layers.json", R"([{"id": 0, "name": "Default", "order": 0}, {"id": 3, "name": "Sea", "order": -1}])");
    BuildOk();
    EXPECT_EQ(test::ReadFileBytes(p.out() / "package/sorting_layers.json"),
              R"([{"id": 0, "name": "Default", "order": 0}, {"id": 3, "name": "Sea", "order": -1}])");
    p.Write("sorting_layers.json", R"([{"id": 3, "name": "Sea"}, {"id": 3, "name": "Land"}])");
    auto result = p.Build({});
    EXPECT_FALSE(result.ok);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors.front(), "sorting_layers.json: sorting layer 1: duplicate id 3");
}

}  // namespace
}  // namespace cove
