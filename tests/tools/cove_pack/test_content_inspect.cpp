#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "base/base64.h"

#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_pack/content_ciphers.h"
#include "tools/cove_pack/content_inspect.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

// One AES-ECB block of zero bytes under `key` (16, 24 or 32 bytes), no padding.
std::string EncryptZeroBlock(const std::string& key) {
    const EVP_CIPHER* cipher = key.size() == 32   ? EVP_aes_256_ecb()
                               : key.size() == 24 ? EVP_aes_192_ecb()
                                                  : EVP_aes_128_ecb();
    std::string out(32, '\0');
    const unsigned char zeros[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, zeros, sizeof zeros);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n));
    return out;
}

class ContentInspect : public ::testing::Test {
protected:
    void SetUp() override {
        p.WriteProjectFile();
        p.WriteSources();
        auto result = p.Build();
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    }
    pack::Inspection Inspect(const fs::path& file) {
        std::string error;
        auto i = pack::InspectFile(file, p.secrets(), error);
        EXPECT_TRUE(i) << error;
        return i.value_or(pack::Inspection{});
    }
    // Every key text of the secrets; none may show in what inspect prints.
    std::vector<std::string> KeyTexts() const {
        const auto& s = p.secrets();
        std::vector<std::string> keys{s.record_key, s.encrypt_key, s.aes_key,
                                      s.xxtea_sign, s.xxtea_key,   s.encrypt_key_ab};
        for (const auto& [selector, endpoints] : s.server_info)
            for (const auto& [id, e] : endpoints) keys.insert(keys.end(), {e.secret, e.sign});
        return keys;
    }
    test::PackProject p;
};

TEST_F(ContentInspect, ShowsWhatTheRuntimeWillSeeWithKeysMasked) {
    struct Case {
        fs::path file;
        pack::ContentKind kind;
        std::string shows;
    };
    const std::vector<Case> cases = {
        {p.out() / "content/1.0.0/record_list.bytes", pack::ContentKind::Record,
         "\"ftp\": \"http://127.0.0.1:1\""},
        {p.ContentHotData() / "vapp.bytes", pack::ContentKind::VersionFile, "1.0.0\n"},
        {p.ContentHotData() / "vcom.bytes", pack::ContentKind::ResourceList, "LuaScripts/Main.lua.bytes = "},
        {p.out() / "content/1.0.0/test_inf.bytes", pack::ContentKind::RunSettings, "res_mode = 2"},
        {p.ContentHotData() / "LuaScripts/ui/hello.lua.bytes", pack::ContentKind::Script, "return 'hello'"},
        {p.ContentHotData() / "Config/comm/item.bytes", pack::ContentKind::Table, "\"name\": \"shell\"}"},
        {p.PackageHotData() / "LuaScripts.zip", pack::ContentKind::Archive,
         "LuaScripts/ui/hello.lua.bytes\t"},
        {p.ContentHotData() / "ui/hello", pack::ContentKind::Bundle,
         "Assets/ResPackage/UI/Hello/Sans.ttf\tFont\t10 bytes"},
    };
    for (const auto& c : cases) {
        auto i = Inspect(c.file);
        EXPECT_EQ(c.kind, i.kind) << c.file;
        EXPECT_NE(std::string::npos, i.text.find(c.shows)) << c.file << "\n" << i.text;
        for (const auto& key : KeyTexts()) EXPECT_EQ(std::string::npos, i.text.find(key)) << c.file;
    }
    auto record = Inspect(p.out() / "content/1.0.0/record_list.bytes").text;
    EXPECT_NE(std::string::npos, record.find("\"aes_key\": \"**** (16 characters)\"")) << record;
    EXPECT_NE(std::string::npos, record.find("\"secret\": \"**** (32 characters)\"")) << record;

    // A version file whose last block, under the other key, ends in a zero
    // byte: no padding check can pass it, whatever the keys are.
    pack::PackSecrets other = pack::PackSecrets::Generate({"0"});
    const fs::path wrong = p.out() / "wrong-key/vcom.bytes";
    test::WriteFileBytes(wrong, base64::Encode(EncryptZeroBlock(other.encrypt_key)));
    std::string error;
    EXPECT_FALSE(pack::InspectFile(wrong, other, error));
    EXPECT_EQ("vcom.bytes does not decrypt with the record's \"encrypt_key\"", error);
}

TEST_F(ContentInspect, VerifyAcceptsAFreshBuild) {
    auto report = pack::VerifyOutput(p.out(), p.secrets());
    EXPECT_TRUE(report.ok()) << report.problems[0];
    // 7 listed files in each hot-data folder, 2 in the config listing.
    EXPECT_EQ(16u, report.filesChecked);

    auto cli = test::RunCommand(std::string(COVE_PACK_BINARY) + " verify " + test::Quote(p.out().string()) +
                                " --secrets " + test::Quote(p.secretsFile().string()));
    EXPECT_EQ(0, cli.exitCode) << cli.output;
    EXPECT_NE(std::string::npos, cli.output.find("16 files checked, 0 problems")) << cli.output;
}

TEST_F(ContentInspect, VerifyFindsChangedMissingAndEscapingFiles) {
    test::WriteFileBytes(p.ContentHotData() / "LuaScripts/Main.lua.bytes", "tampered");
    fs::remove(p.ContentHotData() / "ui/hello");
    test::WriteFileBytes(p.out() / "servers/config/Config/s1/shop.bytes", "tampered");
    auto report = pack::VerifyOutput(p.out(), p.secrets());
    ASSERT_EQ(3u, report.problems.size());
    EXPECT_NE(std::string::npos, report.problems[0].find("lists LuaScripts/Main.lua.bytes with digest"))
        << report.problems[0];
    EXPECT_NE(std::string::npos, report.problems[1].find("lists ui/hello, which is missing"))
        << report.problems[1];
    EXPECT_NE(std::string::npos, report.problems[2].find("lists Config/s1/shop.bytes with another digest"))
        << report.problems[2];

    // A list that names a path outside its folder.
    auto list = pack::EncryptRecordText("../../record_list.bytes = 00\nok = 11\n", p.secrets().encrypt_key);
    test::WriteFileBytes(p.PackageHotData() / "vcom.bytes", *list);
    report = pack::VerifyOutput(p.PackageHotData(), p.secrets());
    ASSERT_EQ(2u, report.problems.size());
    EXPECT_NE(std::string::npos, report.problems[0].find("../../record_list.bytes leaves the folder"))
        << report.problems[0];
    EXPECT_NE(std::string::npos, report.problems[1].find("lists ok, which is missing")) << report.problems[1];

    auto cli = test::RunCommand(std::string(COVE_PACK_BINARY) + " verify " + test::Quote(p.out().string()) +
                                " --secrets " + test::Quote(p.secretsFile().string()));
    EXPECT_EQ(1, cli.exitCode) << cli.output;
}

TEST_F(ContentInspect, VerifyWithoutSecretsChecksThePlainListingOnly) {
    auto report = pack::VerifyOutput(p.out(), std::nullopt);
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(2u, report.filesChecked);
    EXPECT_NE(std::string::npos,
              report.notes[0].find("lists not checked (they are encrypted; give --secrets)"));
}

// The worked example of the README builds and verifies.
TEST(ExampleProject, MinimalBuildsAndVerifies) {
    test::TempDir dir;
    std::string error;
    const auto secrets = pack::PackSecrets::Generate({"0"});
    ASSERT_TRUE(pack::WriteSecretsFile(dir / "keys.json", secrets, error));
    pack::BuildOptions options;
    options.project = fs::path(COVE_SOURCE_DIR) / "examples" / "minimal";
    options.secretsFile = dir / "keys.json";
    options.out = dir / "out";
    auto result = pack::BuildProject(options);
    ASSERT_TRUE(result.ok) << result.errors[0];
    EXPECT_EQ(2u, result.summary.scripts);
    EXPECT_EQ(2u, result.summary.tables);
    EXPECT_EQ(2u, result.summary.bundles);
    auto report = pack::VerifyOutput(dir / "out", secrets);
    EXPECT_TRUE(report.ok()) << report.problems[0];
}

}  // namespace
}  // namespace cove
