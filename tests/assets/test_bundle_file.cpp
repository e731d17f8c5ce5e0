#include <gtest/gtest.h>

#include "assets/bundle_file.h"

namespace cove {
namespace {

std::vector<BundleFile::Entry> SampleEntries() {
    return {
        {AssetType::Text, "Assets/ResPackage/UI/Main/a.txt", "hello"},
        {AssetType::Texture, "Assets/ResPackage/UI/Main/b.png", std::string("\x89PNG\0\1", 6)},
        {AssetType::Sprite, "b", "", 1},
        {AssetType::Bytes, "Assets/ResPackage/UI/Main/empty.bytes", ""},
    };
}

TEST(BundleFile, SealedBundleOpensToTheSameIndexAndPayloads) {
    auto sealed = BundleFile::Seal(SampleEntries(), "key");
    ASSERT_TRUE(sealed);
    auto content = BundleFile::Open(*sealed, "key");
    ASSERT_TRUE(content);
    auto expected = SampleEntries();
    ASSERT_EQ(expected.size(), content->entries.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].type, content->entries[i].type);
        EXPECT_EQ(expected[i].name, content->entries[i].name);
        EXPECT_EQ(expected[i].parent, content->entries[i].parent);
        EXPECT_EQ(expected[i].data, content->Payload(content->entries[i]));
    }
}

TEST(BundleFile, SealingIsDeterministicAndKeyDependent) {
    auto a = BundleFile::Seal(SampleEntries(), "key");
    auto b = BundleFile::Seal(SampleEntries(), "key");
    auto c = BundleFile::Seal(SampleEntries(), "other key");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
    EXPECT_EQ(std::string::npos, a->find("hello"));  // payloads are not in the clear
}

TEST(BundleFile, DamagedForeignOrWronglyKeyedFilesDoNotOpen) {
    const std::string good = *BundleFile::Seal(SampleEntries(), "key");
    std::string flippedBody = good;
    flippedBody[BundleFile::kHeaderSize + 3] ^= 0x01;
    std::string flippedHeader = good;
    flippedHeader[20] ^= 0x01;
    std::string flippedTag = good;
    flippedTag.back() ^= 0x01;
    std::string otherVersion = good;
    otherVersion[8] = 2;

    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, BundleFile::kHeaderSize)},
        {"truncated by one byte", good.substr(0, good.size() - 1)},
        {"truncated to half", good.substr(0, good.size() / 2)},
        {"a body byte changed", flippedBody},
        {"a salt byte changed", flippedHeader},
        {"the tag changed", flippedTag},
        {"another format version", otherVersion},
        {"foreign bytes", std::string(200, 'x')},
        {"a zip file", std::string("PK\3\4", 4) + std::string(100, '\0')},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(BundleFile::Open(bytes, "key")) << what;
    EXPECT_FALSE(BundleFile::Open(good, "wrong key"));
    EXPECT_FALSE(BundleFile::Open(good, ""));
}

TEST(BundleFile, EmptyKeyAndEmptyBundleStillSeal) {
    auto sealed = BundleFile::Seal({}, "");
    ASSERT_TRUE(sealed);
    auto content = BundleFile::Open(*sealed, "");
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->entries.empty());
}

TEST(BundleFile, MalformedEntryListsAreRefused) {
    std::vector<BundleFile::Entry> selfParent = {{AssetType::Sprite, "a", "", 0}};
    std::vector<BundleFile::Entry> longName = {{AssetType::Text, std::string(70000, 'n'), ""}};
    EXPECT_FALSE(BundleFile::Seal(selfParent, "k"));
    EXPECT_FALSE(BundleFile::Seal(longName, "k"));
}

}  // namespace
}  // namespace cove
