#include <gtest/gtest.h>

#include "core/xxtea.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using test::Unhex;

using namespace std::string_literals;

size_t EncryptedLength(size_t header, size_t plain) {
    return header + 4 * ((plain + 3) / 4 + 1);
}

// The key state is class-wide; every case installs the keys it needs.
class XxteaTest : public ::testing::Test {
protected:
    void Install(const std::string& sign, const std::string& key) {
        ASSERT_TRUE(XXTEA::SetEncryptKey(sign, key));
    }
    void SetUp() override { Install(kSign, "0123456789abcdef"); }

    const std::string kSign = "SIGN";
};

// Ciphertexts from an independent XXTEA library that packs bytes the same
// way (little-endian words, a length word at the end, zero-padded key).
TEST_F(XxteaTest, MatchesAnIndependentImplementation) {
    struct Case {
        std::string key;
        std::string plain;
        std::string cipherHex;
    };
    const Case cases[] = {
        {"1234567890",
         "Hello World! \xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\xAD\xE5\x9B\xBD\xEF\xBC\x81",
         "427701d42d2b1d0a19d5e4623cce1db19b518bda4dae9eecaaf5fbe9c157bebac81d72fa"},
        {"0123456789abcdef", "a", "5b218b7473eeecb6"},
        {"k", "12345678", "752e146167fba6d7fb1aa283"},
    };
    for (const auto& c : cases) {
        Install(kSign, c.key);
        EXPECT_EQ(kSign + Unhex(c.cipherHex), XXTEA::Encrypt(c.plain)) << c.plain;
        EXPECT_EQ(c.plain, XXTEA::Decrypt(kSign + Unhex(c.cipherHex)));
    }
}

TEST_F(XxteaTest, EncryptedLengthIsHeaderPlusWordsPlusLengthWord) {
    for (size_t length : {1, 2, 3, 4, 5, 7, 8, 9, 100, 4097}) {
        std::string plain(length, '\0');
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i * 7 + 3);
        auto cipher = XXTEA::Encrypt(plain);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(EncryptedLength(kSign.size(), length), cipher->size()) << length;
        EXPECT_EQ(kSign, cipher->substr(0, kSign.size()));
        EXPECT_EQ(plain, XXTEA::Decrypt(*cipher)) << length;
    }
    EXPECT_EQ("", XXTEA::Encrypt(""));
}

TEST_F(XxteaTest, BytesWithoutTheHeaderPassThroughUnchanged) {
    for (std::string plain : {"print('plain script')"s, "SIG"s, "sign and more"s, ""s, "\0SIGN"s}) {
        EXPECT_FALSE(XXTEA::IsHasHeader(plain)) << plain;
        EXPECT_EQ(plain, XXTEA::Decrypt(plain));
    }
}

TEST_F(XxteaTest, AnEmptySignMarksEveryInput) {
    Install("", "0123456789abcdef");
    EXPECT_TRUE(XXTEA::IsHasHeader("anything"));
    EXPECT_TRUE(XXTEA::IsHasHeader(""));
    auto cipher = XXTEA::Encrypt("x");
    ASSERT_TRUE(cipher);
    EXPECT_EQ(8u, cipher->size());
    EXPECT_EQ("x", XXTEA::Decrypt(*cipher));
    // Plain bytes are decrypted too: their length word is now garbage.
    auto garbled = XXTEA::Decrypt("print('plain')");
    EXPECT_NE("print('plain')", garbled.value_or(""));
}

TEST_F(XxteaTest, HeaderWithoutAFullCiphertextIsReadAsItStands) {
    struct Case {
        std::string body;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"", std::nullopt},                   // the header alone
        {"\x02\x00\x00\x00"s, "\x02\x00"s},   // one word: no transform, it is the length
        {"\x04"s, "\x04\x00\x00\x00"s},       // a partial word is zero-extended
        {"\x05\x00\x00\x00"s, std::nullopt},  // longer than the words
        {"\xFF\xFF\xFF\xFF"s, std::nullopt},  // negative
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(c.result, XXTEA::Decrypt(kSign + c.body, &error)) << c.body.size();
        if (!c.result) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST_F(XxteaTest, AWrongKeyNeverYieldsThePlaintext) {
    const std::string plain = "local t = {} return t";
    auto cipher = XXTEA::Encrypt(plain);
    ASSERT_TRUE(cipher);
    Install(kSign, "another key");
    auto result = XXTEA::Decrypt(*cipher);
    if (result) {
        EXPECT_NE(plain, *result);
        EXPECT_LE(result->size(), cipher->size() - kSign.size());
    }
}

TEST_F(XxteaTest, NoneForAKeyTextFailsAndKeepsTheKeys) {
    auto cipher = XXTEA::Encrypt("kept");
    std::string error;
    EXPECT_FALSE(XXTEA::SetEncryptKey(std::nullopt, "key"s, &error));
    EXPECT_EQ("XXTEA sign is none", error);
    EXPECT_FALSE(XXTEA::SetEncryptKey("other"s, std::nullopt, &error));
    EXPECT_EQ("XXTEA key is none", error);
    EXPECT_TRUE(XXTEA::IsHasHeader(*cipher));
    EXPECT_EQ("kept", XXTEA::Decrypt(*cipher));
}

TEST_F(XxteaTest, KeyTextIsCutOrPaddedLikeTheConfigCipher) {
    EXPECT_EQ("abc" + std::string(13, '\0'), XXTEA::XXTeaKeyToBytes("abc"));
    EXPECT_EQ("0123456789abcdef", XXTEA::XXTeaKeyToBytes("0123456789abcdefgh"));
    auto withShort = XXTEA::Encrypt("same");
    Install(kSign, "0123456789abcdef-tail");
    EXPECT_EQ(withShort, XXTEA::Encrypt("same"));
}

TEST(XxteaPacking, WordsAreLittleEndianWithAnOptionalLengthWord) {
    const std::string bytes = "\x01\x02\x03\x04\x05\x06"s;
    EXPECT_EQ((std::vector<uint32_t>{0x04030201u, 0x0605u}), XXTEA::ToIntArray(bytes, 0, 6, false));
    EXPECT_EQ((std::vector<uint32_t>{0x05040302u, 4u}), XXTEA::ToIntArray(bytes, 1, 4, true));
    EXPECT_EQ((std::vector<uint32_t>{0u}), XXTEA::ToIntArray(bytes, 6, 0, true));
    EXPECT_FALSE(XXTEA::ToIntArray(bytes, 4, 3, false));
    EXPECT_FALSE(XXTEA::ToIntArray(bytes, -1, 2, false));

    const std::vector<uint32_t> words{0x04030201u, 0x00000003u};
    EXPECT_EQ("\x01\x02\x03\x04\x03\x00\x00\x00"s, XXTEA::ToByteArray(words, false, 0));
    EXPECT_EQ("\0\0\x01\x02\x03"s, XXTEA::ToByteArray(words, true, 2));
    EXPECT_EQ("", XXTEA::ToByteArray(std::vector<uint32_t>{0u}, true, 0));
    EXPECT_FALSE(XXTEA::ToByteArray(std::vector<uint32_t>{9u, 9u}, true, 0));
    EXPECT_FALSE(XXTEA::ToByteArray(std::vector<uint32_t>{}, true, 0));
}

TEST(XxteaBlock, DecryptionInvertsEncryptionAndSkipsSingleWords) {
    const XXTEA::Key key{1, 2, 3, 4};
    std::vector<uint32_t> words{10, 20, 30};
    XXTEA::Encrypt(words, key);
    EXPECT_NE((std::vector<uint32_t>{10, 20, 30}), words);
    XXTEA::Decrypt(words, key);
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 30}), words);

    std::vector<uint32_t> single{42};
    XXTEA::Decrypt(single, key);
    EXPECT_EQ(42u, single[0]);
    XXTEA::Encrypt(single, key);
    EXPECT_NE(42u, single[0]);

    std::vector<uint32_t> empty;
    XXTEA::Encrypt(empty, key);
    XXTEA::Decrypt(empty, key);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace cove
