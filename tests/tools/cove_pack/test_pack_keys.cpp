#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_pack/pack_files.h"
#include "tools/cove_pack/pack_secrets.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

std::string Keys(const fs::path& out, const std::string& extra = "") {
    return std::string(COVE_PACK_BINARY) + " keys " + test::Quote(out.string()) + extra;
}

TEST(PackKeys, WritesFreshKeysIntoANewPrivateFile) {
    test::TempDir dir;
    auto first = test::RunCommand(Keys(dir / "a.json", " --selectors 0,1"));
    ASSERT_EQ(0, first.exitCode) << first.output;
    struct stat st {};
    ASSERT_EQ(0, ::stat((dir / "a.json").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    std::string error;
    auto a = pack::ReadSecretsFile(dir / "a.json", error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(32u, a->record_key.size());
    EXPECT_EQ(32u, a->encrypt_key.size());
    EXPECT_EQ(16u, a->aes_key.size());
    EXPECT_EQ(16u, a->xxtea_key.size());
    EXPECT_FALSE(a->xxtea_sign.empty());
    EXPECT_FALSE(a->encrypt_key_ab.empty());
    ASSERT_EQ(2u, a->server_info.size());
    for (const char* endpoint : {"1", "2", "3", "4"}) {
        EXPECT_EQ(32u, a->server_info.at("1").at(endpoint).secret.size());
        EXPECT_FALSE(a->server_info.at("0").at(endpoint).sign.empty());
    }
    // No key shows on the terminal.
    EXPECT_EQ(std::string::npos, first.output.find(a->record_key));

    ASSERT_EQ(0, test::RunCommand(Keys(dir / "b.json")).exitCode);
    auto b = pack::ReadSecretsFile(dir / "b.json", error);
    ASSERT_TRUE(b);
    EXPECT_NE(a->record_key, b->record_key);
    EXPECT_NE(a->aes_key, b->aes_key);
}

TEST(PackKeys, NeverReplacesAnExistingFile) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "keys.json", "precious");
    auto r = test::RunCommand(Keys(dir / "keys.json"));
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("exists already")) << r.output;
    EXPECT_EQ("precious", test::ReadFileBytes(dir / "keys.json"));
}

TEST(PackKeys, ReadingChecksModeMembersAndKeyLengthsWithoutShowingValues) {
    const std::string good = pack::PackSecrets::Generate({"0"}).ToJson();
    struct Case {
        std::string json;
        std::string error;
    };
    auto replaced = [&](const std::string& member, const std::string& value) {
        rapidjson::Document doc;
        doc.Parse(good.c_str());
        doc[member.c_str()].SetString(value.c_str(), doc.GetAllocator());
        std::string out = "{";
        for (auto& m : doc.GetObject())
            if (m.value.IsString())
                out += std::string(out.size() > 1 ? "," : "") + "\"" + m.name.GetString() + "\":\"" +
                       m.value.GetString() + "\"";
        return out + "}";
    };
    const std::vector<Case> cases = {
        {good, ""},
        {"[]", "not a JSON object"},
        {R"({"record_key": "x"})", "\"record_key\" must be 16, 24 or 32 bytes long"},
        {replaced("encrypt_key", "short-secret-value"), "\"encrypt_key\" must be 16, 24 or 32 bytes long"},
        {replaced("aes_key", ""), "no text member \"aes_key\""},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        std::string error;
        ASSERT_TRUE(pack::WritePrivateFile(dir / "s.json", c.json, error));
        auto secrets = pack::ReadSecretsFile(dir / "s.json", error);
        EXPECT_EQ(c.error.empty(), secrets.has_value()) << c.json;
        if (!c.error.empty()) {
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
            EXPECT_EQ(std::string::npos, error.find("short-secret-value")) << error;
        }
    }
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(pack::WritePrivateFile(dir / "s.json", good, error));
    for (auto mode : {0640, 0604, 0620}) {
        fs::permissions(dir / "s.json", fs::perms(mode));
        EXPECT_FALSE(pack::ReadSecretsFile(dir / "s.json", error)) << mode;
        EXPECT_NE(std::string::npos, error.find("is open to other users")) << error;
    }
}

}  // namespace
}  // namespace cove
