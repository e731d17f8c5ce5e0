#include <gtest/gtest.h>

#include "core/aes.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using test::Hex;
using test::Unhex;

using namespace std::string_literals;

// FIPS-197 appendix C.1.
const std::string kFipsKey = Unhex("000102030405060708090a0b0c0d0e0f");
const std::string kFipsPlain = Unhex("00112233445566778899aabbccddeeff");
const std::string kFipsCipher = Unhex("69c4e0d86a7b0430d8cdb78070b4c55a");

class AesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(aes.SetEncryptKey("config-table-key"s, false)); }
    AES aes;
};

TEST(Aes, MatchesTheStandardVectorInBothContextModes) {
    AES aes;
    for (bool multiThread : {false, true}) {
        auto cipher = aes.AESEncrypt(kFipsPlain, kFipsKey, false, multiThread);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(Hex(kFipsCipher), Hex(*cipher));
        auto plain = aes.AESEncrypt(*cipher, kFipsKey, true, multiThread);
        ASSERT_TRUE(plain);
        EXPECT_EQ(Hex(kFipsPlain), Hex(*plain));
    }
}

TEST(Aes, KeyTextIsCutOrZeroPaddedToSixteenBytes) {
    struct Case {
        std::string key;
        std::string bytes;
    };
    const Case cases[] = {
        {"", std::string(16, '\0')},
        {"abcde", "abcde" + std::string(11, '\0')},
        {"0123456789abcdef", "0123456789abcdef"},
        {"0123456789abcdefXYZ", "0123456789abcdef"},
        // Six three-byte characters: the cut falls inside the sixth.
        {"\xE5\xAF\x86\xE9\x92\xA5\xE5\xAF\x86\xE9\x92\xA5\xE5\xAF\x86\xE9\x92\xA5",
         "\xE5\xAF\x86\xE9\x92\xA5\xE5\xAF\x86\xE9\x92\xA5\xE5\xAF\x86\xE9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(c.bytes), Hex(AES::GetKeyBytes(c.key))) << c.key;
}

TEST(Aes, KeysThatShareTheirFirstSixteenBytesEncryptAlike) {
    AES shortKey, longKey, padded, explicitZeros;
    ASSERT_TRUE(shortKey.SetEncryptKey("0123456789abcdef"s, false));
    ASSERT_TRUE(longKey.SetEncryptKey("0123456789abcdef and more"s, false));
    ASSERT_TRUE(padded.SetEncryptKey("k5key"s, true));
    ASSERT_TRUE(explicitZeros.SetEncryptKey("k5key" + std::string(11, '\0'), false));
    const std::string data = "some table bytes";
    EXPECT_EQ(shortKey.Encrypt(data), longKey.Encrypt(data));
    EXPECT_EQ(padded.Encrypt(data), explicitZeros.Encrypt(data));
    EXPECT_NE(shortKey.Encrypt(data), padded.Encrypt(data));
    EXPECT_EQ("0123456789abcdef and more", longKey.GetKeyName());
}

TEST_F(AesTest, PadsWithZerosToWholeBlocks) {
    struct Case {
        size_t plainLength;
        size_t cipherLength;
    };
    const Case cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}};
    for (const auto& c : cases) {
        std::string plain(c.plainLength, 'p');
        auto cipher = aes.Encrypt(plain);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(c.cipherLength, cipher->size()) << c.plainLength;
        auto padded = aes.Decrypt(*cipher);
        ASSERT_TRUE(padded);
        EXPECT_EQ(plain + std::string(c.cipherLength - c.plainLength, '\0'), *padded);
    }
}

TEST_F(AesTest, EncryptsEachBlockOnItsOwn) {
    const std::string block(16, 'b');
    auto one = aes.Encrypt(block);
    auto three = aes.Encrypt(block + block + block);
    ASSERT_TRUE(one && three);
    EXPECT_EQ(*one + *one + *one, *three);
}

TEST_F(AesTest, DecryptZeroExtendsAPartialLastBlock) {
    auto cipher = aes.Encrypt("a text of twenty-four b");
    ASSERT_TRUE(cipher);
    std::string cut = cipher->substr(0, 20);
    auto fromCut = aes.Decrypt(cut);
    auto fromExtended = aes.Decrypt(cut + std::string(12, '\0'));
    ASSERT_TRUE(fromCut && fromExtended);
    EXPECT_EQ(32u, fromCut->size());
    EXPECT_EQ(*fromExtended, *fromCut);
}

TEST_F(AesTest, DecryptToStrDropsTrailingZerosOfTheLastBlockOnly) {
    struct Case {
        std::string plain;
        std::string text;
    };
    const Case cases[] = {
        {"seventeen bytes!!", "seventeen bytes!!"},
        {"ab\0\0\0"s, "ab"},
        {"0123456789abcdef", "0123456789abcdef"},
        // Zeros inside the text stay; only the run at the very end goes.
        {"a\0b"s, "a\0b"s},
        // A last block of zeros loses exactly 16 of them.
        {"x" + std::string(31, '\0'), "x" + std::string(15, '\0')},
        {"{\"name\":\"\xE5\x90\x8D\"}", "{\"name\":\"\xE5\x90\x8D\"}"},
        {"bad \xFF utf-8", "bad \xEF\xBF\xBD utf-8"},
    };
    for (const auto& c : cases) {
        auto cipher = aes.Encrypt(c.plain);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(c.text, aes.DecryptToStr(*cipher)) << c.text;
    }
}

TEST(Aes, FailuresAreValuesWithAReason) {
    AES aes;
    std::string error;
    EXPECT_FALSE(aes.Encrypt("data", &error));
    EXPECT_EQ("AES has no key", error);
    EXPECT_FALSE(aes.DecryptToStr(std::string(16, 'x'), &error));

    EXPECT_FALSE(aes.SetEncryptKey(std::nullopt, true, &error));
    EXPECT_EQ("AES key is none", error);
    ASSERT_TRUE(aes.SetEncryptKey("kept key"s, false));
    EXPECT_FALSE(aes.SetEncryptKey(std::nullopt, true));
    EXPECT_EQ("kept key", aes.GetKeyName());
    EXPECT_FALSE(aes.GetIsMultThread());

    EXPECT_FALSE(aes.DecryptToStr("", &error));
    EXPECT_EQ("AES input is empty", error);
    EXPECT_EQ("", aes.Decrypt(""));

    for (size_t length : {0, 15, 17, 32}) {
        EXPECT_FALSE(aes.AESEncrypt("data", std::string(length, 'k'), false, false, &error)) << length;
        EXPECT_EQ("AES key must be 16 bytes", error);
    }
}

TEST(Aes, SharedInstanceIsOneObject) {
    EXPECT_EQ(&AES::Instance(), &AES::Instance());
}

}  // namespace
}  // namespace cove
