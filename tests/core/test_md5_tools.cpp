#include <gtest/gtest.h>

#include "core/md5_tools.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using namespace std::string_literals;

TEST(Md5Tools, AllFormsAgreeOnAsciiAndMatchTheReferenceDigests) {
    struct Case {
        std::string text;
        std::string digest;
    };
    // RFC 1321, appendix A.5.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.digest, MD5Tools::MD5Bytes(c.text)) << c.text;
        EXPECT_EQ(c.digest, MD5Tools::MD5String(c.text)) << c.text;
        EXPECT_EQ(c.digest, MD5Tools::NetMD5(c.text)) << c.text;
    }
}

TEST(Md5Tools, TextFormsDifferOnCharactersOutsideAscii) {
    struct Case {
        std::string text;
        std::string asciiDigest;  // of the "?"-replaced text
        std::string utf8Digest;   // of the UTF-8 bytes
    };
    const Case cases[] = {
        {"\xC3\xA9", "d1457b72c3fb323a2671125aef3eab5d", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {"caf\xC3\xA9", "333027b148fc48b3494f9b895f9c857a", "07117fe4a1ebd544965dc19573183da2"},
        // Outside the Basic Multilingual Plane: one character, one "?".
        {"x\xF0\x9F\x98\x80", "da388d0565dad60b93c8ea599992bb95", "76876b0056a50de2d2ece1fc22b70f93"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.asciiDigest, MD5Tools::MD5String(c.text));
        EXPECT_EQ(c.utf8Digest, MD5Tools::NetMD5(c.text));
        EXPECT_EQ(c.utf8Digest, MD5Tools::MD5Bytes(c.text));
    }
}

TEST(Md5Tools, BytesAreDigestedAsTheyStand) {
    EXPECT_EQ("93b885adfe0da089cdf634904fd59f71", MD5Tools::MD5Bytes("\0"s));
    EXPECT_EQ(32u, MD5Tools::MD5Bytes("\xFF\xFE\x00"s).size());
}

TEST(Md5Tools, FileDigestIsOverTheDecodedTextReencodedAsAscii) {
    test::TempDir dir;
    struct Case {
        std::string name;
        std::string bytes;
        std::string digestOf;
    };
    const Case cases[] = {
        {"plain.txt", "abc", "abc"},
        {"bom.txt",
         "\xEF\xBB\xBF"
         "abc",
         "abc"},
        {"utf16.txt",
         "\xFF\xFE"
         "a\0b\0c\0"s,
         "abc"},
        {"accent.txt", "caf\xC3\xA9", "caf?"},
        {"invalid.txt",
         "a\xFF"
         "b",
         "a?b"},
        {"empty.txt", "", ""},
    };
    for (const auto& c : cases) {
        test::WriteFileBytes(dir / c.name, c.bytes);
        EXPECT_EQ(MD5Tools::MD5Bytes(c.digestOf), MD5Tools::MD5FromFile((dir / c.name).string())) << c.name;
    }
}

TEST(Md5Tools, MissingFileOrEmptyPathGivesTheEmptyText) {
    test::TempDir dir;
    test::ConsoleCapture console;
    EXPECT_EQ("", MD5Tools::MD5FromFile((dir / "missing.txt").string()));
    EXPECT_EQ("", MD5Tools::MD5FromFile(""));
    EXPECT_EQ("", MD5Tools::MD5FromFile(dir.str())) << "a folder is no file";
    EXPECT_TRUE(console.Messages().empty());
}

}  // namespace
}  // namespace cove
