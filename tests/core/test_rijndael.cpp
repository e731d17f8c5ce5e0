#include <gtest/gtest.h>

#include "core/rijndael.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using test::Hex;
using test::Unhex;

using namespace std::string_literals;

const std::string kKey16 = "0123456789abcdef";
const std::string kKey24 = "0123456789abcdefGHIJKLMN";
const std::string kKey32 = "0123456789abcdefGHIJKLMNopqrstuv";
const std::string kText = "Hello, record! \xC3\xA9";

// FIPS-197 appendix C: the first block is the standard one, the second the
// PKCS#7 block of a whole-block plaintext.
TEST(Rijndael, KeyLengthChoosesTheAesVariant) {
    struct Case {
        std::string keyHex;
        std::string firstBlock;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const std::string plain = Unhex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        auto cipher = Rijndael::EncryptBytes(plain, Unhex(c.keyHex));
        ASSERT_TRUE(cipher);
        ASSERT_EQ(32u, cipher->size());
        EXPECT_EQ(c.firstBlock, Hex(cipher->substr(0, 16)));
        EXPECT_EQ(plain, Rijndael::DecryptBytes(*cipher, Unhex(c.keyHex)));
    }
}

// Expected texts from the OpenSSL command-line tool:
// printf '<text>' | openssl enc -aes-<n>-ecb -K <key hex> -base64
TEST(Rijndael, Base64FormsMatchAnIndependentEncryption) {
    struct Case {
        std::string key;
        std::string base64;
    };
    const Case cases[] = {
        {kKey16, "6jB3QQfKU8G+yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA="},
        {kKey24, "Lw6/TCLqBSiNlXTztMHG2f2cVz/sl3W1hMJtFhDkSDE="},
        {kKey32, "6k0tbRGtTr8IoVmVW5T6k6hpzw1Hxv4Iy+8TsTijkv8="},
    };
    Rijndael cipher;
    for (const auto& c : cases) {
        EXPECT_EQ(c.base64, cipher.EncryptBase64(kText, c.key)) << c.key.size();
        EXPECT_EQ(kText, cipher.DecryptBase64(c.base64, c.key));
        ASSERT_TRUE(cipher.SetEncryptKey(c.key));
        EXPECT_EQ(c.base64, cipher.EncryptBase64(kText));
        EXPECT_EQ(kText, cipher.DecryptBase64(c.base64));
        EXPECT_EQ(c.key, cipher.GetKeyName());
    }
}

TEST(Rijndael, InstanceKeyRoundTripsAnyText) {
    Rijndael cipher;
    ASSERT_TRUE(cipher.SetEncryptKey(kKey24));
    for (std::string text : {"x"s, "0123456789abcdef"s, "{\"pkg\":{\"ftp\":\"http://127.0.0.1\"}}"s,
                             "\xE4\xBD\xA0\xE5\xA5\xBD\xF0\x9F\x98\x80"s, std::string(1000, 'z')}) {
        auto base64 = cipher.EncryptBase64(text);
        ASSERT_TRUE(base64);
        EXPECT_EQ(text, cipher.DecryptBase64(*base64));
        auto bytes = cipher.Encrypt(text);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(text, cipher.Decrypt(*bytes));
    }
}

TEST(Rijndael, EmptyTextOrNoKeyPrintsAConsoleErrorAndGivesEmptyText) {
    test::ConsoleCapture console;
    Rijndael keyless;
    EXPECT_EQ("", keyless.EncryptBase64("text"));
    EXPECT_EQ("", keyless.DecryptBase64("6jB3QQfKU8G+yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA="));
    Rijndael keyed;
    ASSERT_TRUE(keyed.SetEncryptKey(kKey16));
    EXPECT_EQ("", keyed.EncryptBase64(""));
    EXPECT_EQ("", keyed.DecryptBase64(""));
    EXPECT_EQ((std::vector<std::string>{"##### EncryptBase64", "##### DecryptBase64", "##### EncryptBase64",
                                        "##### DecryptBase64"}),
              console.Messages(ConsoleMessageType::Error));

    std::string error;
    EXPECT_FALSE(keyless.Encrypt("text", &error));
    EXPECT_EQ("Rijndael has no key", error);
    EXPECT_FALSE(keyless.Decrypt(std::string(16, 'x')));
}

TEST(Rijndael, KeyBytesAreNeitherCutNorPadded) {
    Rijndael cipher;
    for (std::string key : {""s, "short"s, "fifteen bytes!!"s, "seventeen bytes!!"s, "0123456789abcdef0123"s,
                            std::string(33, 'k')}) {
        ASSERT_TRUE(cipher.SetEncryptKey(key));
        std::string error;
        EXPECT_FALSE(cipher.EncryptBase64(kText, std::nullopt, &error)) << key.size();
        EXPECT_EQ("key length must be 16, 24 or 32 bytes", error);
        EXPECT_FALSE(
            cipher.DecryptBase64("6jB3QQfKU8G+yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA=", std::nullopt, &error));
    }
    // A key given for the call wins over the instance's.
    EXPECT_TRUE(cipher.EncryptBase64(kText, kKey16));
}

TEST(Rijndael, NoneForTheKeyFailsAndKeepsTheOldOne) {
    Rijndael cipher;
    ASSERT_TRUE(cipher.SetEncryptKey(kKey16));
    std::string error;
    EXPECT_FALSE(cipher.SetEncryptKey(std::nullopt, &error));
    EXPECT_EQ("Rijndael key is none", error);
    EXPECT_EQ(kKey16, cipher.GetKeyName());
    EXPECT_EQ(kText, cipher.DecryptBase64("6jB3QQfKU8G+yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA="));
}

TEST(Rijndael, Base64IsStrictButSkipsWhitespace) {
    Rijndael cipher;
    ASSERT_TRUE(cipher.SetEncryptKey(kKey16));
    const std::string good = "6jB3QQfKU8G+yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA=";
    for (std::string text :
         {good + "\n", good + "\r\n", " " + good, good.substr(0, 20) + "\n" + good.substr(20)})
        EXPECT_EQ(kText, cipher.DecryptBase64(text)) << text;
    for (std::string text : {"6jB3QQfKU8G+yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA"s, good + "=", "6jB3=QfK"s,
                             "6jB3QQfKU8G-yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA="s, "===="s, "A==="s}) {
        std::string error;
        EXPECT_FALSE(cipher.DecryptBase64(text, std::nullopt, &error)) << text;
        EXPECT_EQ("input is not valid Base64", error);
    }
}

TEST(Rijndael, DamagedCiphertextsFailInsteadOfYieldingText) {
    Rijndael cipher;
    ASSERT_TRUE(cipher.SetEncryptKey(kKey16));
    const std::string cipherBytes = *cipher.Encrypt(kText);
    struct Case {
        std::string label;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", "", "input is not whole cipher blocks"},
        {"cut", cipherBytes.substr(0, 20), "input is not whole cipher blocks"},
        {"padding block dropped", cipherBytes.substr(0, 16), "padding is invalid"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(cipher.Decrypt(c.bytes, &error)) << c.label;
        EXPECT_EQ(c.reason, error) << c.label;
    }
    // Another key almost always breaks the padding; when it does not, the
    // text is still not the plaintext.
    auto other = Rijndael::DecryptBytes(cipherBytes, kKey32);
    EXPECT_NE(kText, other.value_or(""));
}

TEST(Rijndael, InvalidUtf8PlaintextDecodesWithReplacements) {
    Rijndael cipher;
    auto base64 = cipher.EncryptBase64("ok \xFF", kKey16);
    ASSERT_TRUE(base64);
    EXPECT_EQ("ok \xEF\xBF\xBD", cipher.DecryptBase64(*base64, kKey16));
}

}  // namespace
}  // namespace cove
