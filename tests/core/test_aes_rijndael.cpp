#include <gtest/gtest.h>

#include "core/aes_rijndael.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using test::Hex;
using test::Unhex;

using namespace std::string_literals;

const std::string kIv = Unhex("000102030405060708090a0b0c0d0e0f");
const std::string kKey16 = "0123456789abcdef";
const std::string kKey24 = "0123456789abcdefGHIJKLMN";
const std::string kKey32 = "0123456789abcdefGHIJKLMNopqrstuv";
const std::string kText = "Hello, record! \xC3\xA9";

// FIPS-197 appendix C and SP 800-38A appendix F (first blocks).
TEST(AesRijndaelBytes, MatchStandardVectors) {
    struct Case {
        std::string key;
        std::string plain;
        CipherMode mode;
        std::string cipher;
    };
    const std::string fipsPlain = "00112233445566778899aabbccddeeff";
    const std::string nistKey = "2b7e151628aed2a6abf7158809cf4f3c";
    const std::string nistPlain = "6bc1bee22e409f96e93d7e117393172a";
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", fipsPlain, CipherMode::ECB, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", fipsPlain, CipherMode::ECB,
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", fipsPlain, CipherMode::ECB,
         "8ea2b7ca516745bfeafc49904b496089"},
        {nistKey, nistPlain, CipherMode::ECB, "3ad77bb40d7a3660a89ecaf32466ef97"},
        {nistKey, nistPlain, CipherMode::CBC, "7649abac8119b246cee98e9b12e9197d"},
        {nistKey, nistPlain, CipherMode::CFB, "3b3fd92eb72dad20333449f8e83cfb4a"},
    };
    for (const auto& c : cases) {
        auto cipher =
            AesRijndael::Encrypt(Unhex(c.key), Unhex(c.plain), kIv, 256, 128, c.mode, PaddingMode::None);
        ASSERT_TRUE(cipher) << c.key;
        EXPECT_EQ(c.cipher, Hex(*cipher));
        auto plain = AesRijndael::Decrypt(Unhex(c.key), *cipher, kIv, 128, 128, c.mode, PaddingMode::None);
        EXPECT_EQ(c.plain, Hex(plain.value_or("")));
    }
}

TEST(AesRijndaelBytes, PaddingModesFillAndStripAsNamed) {
    struct Case {
        PaddingMode padding;
        size_t plainLength;
        size_t cipherLength;
        size_t decryptedLength;  // Zeros keeps its fill, None adds none
    };
    const Case cases[] = {
        {PaddingMode::PKCS7, 0, 16, 0},      {PaddingMode::PKCS7, 5, 16, 5},
        {PaddingMode::PKCS7, 16, 32, 16},    {PaddingMode::ANSIX923, 5, 16, 5},
        {PaddingMode::ANSIX923, 16, 32, 16}, {PaddingMode::ISO10126, 5, 16, 5},
        {PaddingMode::ISO10126, 16, 32, 16}, {PaddingMode::Zeros, 0, 0, 0},
        {PaddingMode::Zeros, 5, 16, 16},     {PaddingMode::Zeros, 16, 16, 16},
        {PaddingMode::None, 32, 32, 32},
    };
    for (CipherMode mode : {CipherMode::ECB, CipherMode::CBC}) {
        for (const auto& c : cases) {
            std::string plain(c.plainLength, 'q');
            auto cipher = AesRijndael::Encrypt(kKey16, plain, kIv, 128, 128, mode, c.padding);
            ASSERT_TRUE(cipher);
            EXPECT_EQ(c.cipherLength, cipher->size()) << static_cast<int>(c.padding) << "/" << c.plainLength;
            auto back = AesRijndael::Decrypt(kKey16, *cipher, kIv, 128, 128, mode, c.padding);
            ASSERT_TRUE(back);
            EXPECT_EQ(c.decryptedLength, back->size());
            EXPECT_EQ(plain, back->substr(0, c.plainLength));
        }
    }
}

TEST(AesRijndaelBytes, PaddingFillIsCheckedOnDecryption) {
    // Decrypt raw blocks with no padding removal, tamper with the fill, and
    // encrypt them again so that only the padding check can object.
    auto tampered = [](PaddingMode padding, size_t at, char value) {
        auto cipher = AesRijndael::Encrypt(kKey16, "short", kIv, 128, 128, CipherMode::ECB, padding);
        auto raw = AesRijndael::Decrypt(kKey16, *cipher, kIv, 128, 128, CipherMode::ECB, PaddingMode::None);
        (*raw)[at] = value;
        return *AesRijndael::Encrypt(kKey16, *raw, kIv, 128, 128, CipherMode::ECB, PaddingMode::None);
    };
    struct Case {
        PaddingMode padding;
        size_t at;
        char value;
        bool accepted;
    };
    const Case cases[] = {
        {PaddingMode::PKCS7, 15, 0, false},     {PaddingMode::PKCS7, 15, 17, false},
        {PaddingMode::PKCS7, 8, 12, false},     {PaddingMode::PKCS7, 15, 1, true},
        {PaddingMode::ANSIX923, 8, 1, false},   {PaddingMode::ANSIX923, 15, 0, false},
        {PaddingMode::ISO10126, 8, 0x55, true}, {PaddingMode::ISO10126, 15, 20, false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto plain = AesRijndael::Decrypt(kKey16, tampered(c.padding, c.at, c.value), kIv, 128, 128,
                                          CipherMode::ECB, c.padding, &error);
        EXPECT_EQ(c.accepted, plain.has_value()) << static_cast<int>(c.padding) << "@" << c.at;
        if (!c.accepted) {
            EXPECT_EQ("padding is invalid", error);
        }
    }
}

TEST(AesRijndaelBytes, RejectsWhatThePrimitiveCannotDo) {
    struct Case {
        std::string key;
        std::string data;
        std::string iv;
        int keySize;
        int blockSize;
        CipherMode mode;
        PaddingMode padding;
        std::string reason;
    };
    const std::string block(16, 'b');
    const Case cases[] = {
        {"short", block, kIv, 128, 128, CipherMode::ECB, PaddingMode::PKCS7,
         "key length must be 16, 24 or 32 bytes"},
        {kKey16 + "x", block, kIv, 128, 128, CipherMode::ECB, PaddingMode::PKCS7,
         "key length must be 16, 24 or 32 bytes"},
        {kKey16, block, kIv, 100, 128, CipherMode::ECB, PaddingMode::PKCS7,
         "key size must be 128, 192 or 256 bits"},
        {kKey16, block, kIv, 128, 256, CipherMode::ECB, PaddingMode::PKCS7, "block size must be 128 bits"},
        {kKey16, block, kIv, 128, 128, CipherMode::OFB, PaddingMode::PKCS7, "cipher mode is not supported"},
        {kKey16, block, kIv, 128, 128, CipherMode::CTS, PaddingMode::PKCS7, "cipher mode is not supported"},
        {kKey16, block, "", 128, 128, CipherMode::CBC, PaddingMode::PKCS7,
         "initialisation vector must be 16 bytes"},
        {kKey16, block, kIv, 128, 128, CipherMode::ECB, static_cast<PaddingMode>(9), "unknown padding mode"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(
            AesRijndael::Encrypt(c.key, c.data, c.iv, c.keySize, c.blockSize, c.mode, c.padding, &error));
        EXPECT_EQ(c.reason, error);
        error.clear();
        EXPECT_FALSE(
            AesRijndael::Decrypt(c.key, c.data, c.iv, c.keySize, c.blockSize, c.mode, c.padding, &error));
        EXPECT_EQ(c.reason, error);
    }
    std::string error;
    EXPECT_FALSE(
        AesRijndael::Encrypt(kKey16, "partial", kIv, 128, 128, CipherMode::ECB, PaddingMode::None, &error));
    EXPECT_EQ("data length is not a multiple of the block size", error);
    EXPECT_FALSE(
        AesRijndael::Decrypt(kKey16, "partial", kIv, 128, 128, CipherMode::ECB, PaddingMode::PKCS7, &error));
    EXPECT_EQ("data length is not a multiple of the block size", error);
    EXPECT_FALSE(
        AesRijndael::Decrypt(kKey16, "", kIv, 128, 128, CipherMode::ECB, PaddingMode::PKCS7, &error));
    EXPECT_EQ("padding is invalid", error);
}

// Expected ciphertexts from the OpenSSL command-line tool:
// printf '<text>' | openssl enc -aes-<n>-ecb -K <key hex> -base64
TEST(AesRijndaelText, EncryptsToBase64OfEcbWithPkcs7) {
    struct Case {
        std::string key;
        std::string base64;
    };
    const Case cases[] = {
        {kKey16, "6jB3QQfKU8G+yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA="},
        {kKey24, "Lw6/TCLqBSiNlXTztMHG2f2cVz/sl3W1hMJtFhDkSDE="},
        {kKey32, "6k0tbRGtTr8IoVmVW5T6k6hpzw1Hxv4Iy+8TsTijkv8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.base64, AesRijndael::Encrypt(kText, c.key)) << c.key.size();
        EXPECT_EQ(kText, AesRijndael::Decrypt(c.base64, c.key));
    }
}

TEST(AesRijndaelText, EncodingAppliesToTextAndKey) {
    // UTF-16: eight characters make a 16-byte key.
    auto unicode = AesRijndael::Encrypt(kText, "01234567", TextEncoding::Unicode);
    ASSERT_TRUE(unicode);
    EXPECT_EQ(kText, AesRijndael::Decrypt(*unicode, "01234567", TextEncoding::Unicode));
    EXPECT_FALSE(AesRijndael::Encrypt(kText, "01234567"));

    // ASCII: the accented letter of the text becomes "?", and so does the key's.
    auto ascii = AesRijndael::Encrypt(kText, "0123456789abcde\xC3\xA9", TextEncoding::ASCII);
    ASSERT_TRUE(ascii);
    EXPECT_EQ("Hello, record! ?", AesRijndael::Decrypt(*ascii, "0123456789abcde?", TextEncoding::ASCII));
}

TEST(AesRijndaelText, EmptyInputsAndBadCiphertexts) {
    std::string error;
    EXPECT_FALSE(AesRijndael::Encrypt(kText, "", TextEncoding::UTF8, &error));
    EXPECT_EQ("key值不能为空 (Parameter 'key')", error);
    EXPECT_FALSE(AesRijndael::Decrypt("AAAA", "", TextEncoding::UTF8, &error));
    EXPECT_EQ("key值不能为空 (Parameter 'key')", error);
    EXPECT_EQ("", AesRijndael::Encrypt("", kKey16));
    EXPECT_EQ("", AesRijndael::Decrypt("", kKey16));

    EXPECT_FALSE(AesRijndael::Encrypt(kText, "fifteen bytes!!", TextEncoding::UTF8, &error));
    EXPECT_EQ("key length must be 16, 24 or 32 bytes", error);
    EXPECT_FALSE(AesRijndael::Decrypt("not base64!", kKey16, TextEncoding::UTF8, &error));
    EXPECT_EQ("input is not valid Base64", error);
    auto other = AesRijndael::Decrypt("6jB3QQfKU8G+yBLbBASiFYiL4jfPpYo6bvmzRTR3bSA=", kKey32);
    EXPECT_NE(kText, other.value_or(""));
}

TEST(AesRijndaelText, FileFormEncryptsTheRawBytes) {
    test::TempDir dir;
    const std::string bytes =
        "\xEF\xBB\xBF"
        "raw\0bytes"s;
    test::WriteFileBytes(dir / "data.bin", bytes);
    auto fromFile = AesRijndael::EncryptFromFile((dir / "data.bin").string(), kKey16);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(AesRijndael::Encrypt(bytes, kKey16), fromFile);
    EXPECT_EQ(bytes, AesRijndael::Decrypt(*fromFile, kKey16));

    std::string error;
    test::ConsoleCapture console;
    EXPECT_FALSE(
        AesRijndael::EncryptFromFile((dir / "missing.bin").string(), kKey16, TextEncoding::UTF8, &error));
    EXPECT_EQ("file cannot be read", error);
}

}  // namespace
}  // namespace cove
