#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/desktop/encrypted_credential_store.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

class CredentialFiles : public ::testing::Test {
protected:
    std::string store() const { return dir.str() + "/credentials.bin"; }
    std::string key() const { return dir.str() + "/install.key"; }
    test::TempDir dir;
};

mode_t Mode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(CredentialFiles, KeepValuesAcrossInstancesWithoutPlainTextOnDisk) {
    const std::string password = "hunter2-very-secret-password";
    const std::string token = "fb-token-ABCDEF0123456789";
    {
        EncryptedCredentialStore s(store(), key());
        ASSERT_TRUE(s.Ready());
        ASSERT_TRUE(s.Store("sdk_password", password));
        ASSERT_TRUE(s.Store("sdk_token", token));
    }
    std::string onDisk = test::ReadFileBytes(store());
    ASSERT_FALSE(onDisk.empty());
    for (const std::string& plain : {password, token, std::string("sdk_password"), std::string("hunter2")})
        EXPECT_EQ(onDisk.find(plain), std::string::npos) << plain;
    EXPECT_EQ(Mode(store()), 0600u);
    EXPECT_EQ(Mode(key()), 0600u);
    EXPECT_EQ(test::ReadFileBytes(key()).size(), 32u);

    EncryptedCredentialStore again(store(), key());
    EXPECT_EQ(again.Load("sdk_password"), password);
    EXPECT_EQ(again.Load("sdk_token"), token);
    EXPECT_EQ(again.Keys(), (std::vector<std::string>{"sdk_password", "sdk_token"}));
    ASSERT_TRUE(again.Remove("sdk_token"));
    EXPECT_EQ(EncryptedCredentialStore(store(), key()).Load("sdk_token"), std::nullopt);
    ASSERT_TRUE(again.Clear());
    EXPECT_TRUE(EncryptedCredentialStore(store(), key()).Keys().empty());
}

TEST_F(CredentialFiles, SameValueEncryptsDifferentlyEachWrite) {
    EncryptedCredentialStore s(store(), key());
    s.Store("k", "v");
    std::string first = test::ReadFileBytes(store());
    s.Store("k", "v");
    EXPECT_NE(test::ReadFileBytes(store()), first) << "a fresh nonce per write";
}

TEST_F(CredentialFiles, TamperedOrForeignFilesReadAsEmptyNeverAsGarbage) {
    {
        EncryptedCredentialStore s(store(), key());
        s.Store("password", "secret-value");
    }
    std::string bytes = test::ReadFileBytes(store());
    bytes[bytes.size() / 2] ^= 0x01;
    test::WriteFileBytes(store(), bytes);
    test::ConsoleCapture console;
    EncryptedCredentialStore tampered(store(), key());
    EXPECT_TRUE(tampered.Ready());
    EXPECT_EQ(tampered.Load("password"), std::nullopt);
    EXPECT_TRUE(console.Contains("cannot be decrypted; starting empty"));

    // Another install's key cannot open this install's store.
    {
        EncryptedCredentialStore s(store(), key());
        s.Store("password", "secret-value");
    }
    test::TempDir other;
    EncryptedCredentialStore foreign(store(), other.str() + "/install.key");
    EXPECT_EQ(foreign.Load("password"), std::nullopt);
    for (auto& line : console.Messages()) EXPECT_EQ(line.find("secret-value"), std::string::npos);
}

TEST_F(CredentialFiles, LooseKeyFilePermissionsAreTightened) {
    { EncryptedCredentialStore s(store(), key()); }
    chmod(key().c_str(), 0644);
    test::ConsoleCapture console;
    EncryptedCredentialStore s(store(), key());
    EXPECT_TRUE(s.Ready());
    EXPECT_EQ(Mode(key()), 0600u);
    EXPECT_TRUE(console.Contains("was readable by others; now 0600"));
}

}  // namespace
}  // namespace cove
