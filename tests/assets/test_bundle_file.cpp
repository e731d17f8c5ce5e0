#include <gtest/gtest.h>

#include "assets/bundle_file.h"
#include "assets/cove_bundle_loader.h"
#include "tests/support/test_support.h"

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

// The same hostile cases over both formats: the whole-body one (version 1,
// still read) and the chunked one, with one chunk and with many.
struct Sealing {
    const char* what;
    uint32_t version;
    uint32_t chunkSize;
};
constexpr Sealing kSealings[] = {
    {"version 1", 1, BundleFile::kChunkSize},
    {"version 2, one chunk", 2, BundleFile::kChunkSize},
    {"version 2, chunks of 16 bytes", 2, 16},
};

TEST(BundleFile, EveryFormatOpensToTheSameIndexAndPayloads) {
    for (const auto& sealing : kSealings) {
        auto sealed = BundleFile::Seal(SampleEntries(), "key", sealing.version, sealing.chunkSize);
        ASSERT_TRUE(sealed) << sealing.what;
        auto content = BundleFile::Open(*sealed, "key");
        ASSERT_TRUE(content) << sealing.what;
        ASSERT_EQ(SampleEntries().size(), content->entries.size()) << sealing.what;
        for (size_t i = 0; i < content->entries.size(); ++i)
            EXPECT_EQ(SampleEntries()[i].data, content->Payload(content->entries[i])) << sealing.what;
    }
    EXPECT_FALSE(BundleFile::Seal(SampleEntries(), "key", 3));
    EXPECT_FALSE(BundleFile::Seal(SampleEntries(), "key", 2, 0));
}

TEST(BundleFile, DamagedForeignOrWronglyKeyedFilesDoNotOpen) {
    for (const auto& sealing : kSealings) {
        const std::string good =
            *BundleFile::Seal(SampleEntries(), "key", sealing.version, sealing.chunkSize);
        std::string flippedBody = good;
        flippedBody[BundleFile::kHeaderSize + 3] ^= 0x01;
        std::string flippedHeader = good;
        flippedHeader[20] ^= 0x01;
        std::string flippedChunkSize = good;
        flippedChunkSize[37] ^= 0x01;
        std::string flippedTag = good;
        flippedTag.back() ^= 0x01;
        std::string otherVersion = good;
        otherVersion[8] = 3;
        std::string swappedVersion = good;
        swappedVersion[8] = sealing.version == 1 ? 2 : 1;

        std::vector<std::pair<std::string, std::string>> cases = {
            {"empty", ""},
            {"header only", good.substr(0, BundleFile::kHeaderSize)},
            {"truncated by one byte", good.substr(0, good.size() - 1)},
            {"truncated to half", good.substr(0, good.size() / 2)},
            {"a body byte changed", flippedBody},
            {"a salt byte changed", flippedHeader},
            {"a byte of the nonce or chunk size changed", flippedChunkSize},
            {"the last tag changed", flippedTag},
            {"another format version", otherVersion},
            {"read as the other version", swappedVersion},
            {"a byte appended", good + "x"},
            {"foreign bytes", std::string(200, 'x')},
            {"a zip file", std::string("PK\3\4", 4) + std::string(100, '\0')},
        };
        if (sealing.chunkSize == 16) {
            // Whole chunks dropped from the end, or two chunks swapped.
            const size_t sealedChunk = 16 + BundleFile::kTagSize;
            const size_t body = good.size() - BundleFile::kHeaderSize;
            cases.push_back({"the last chunk dropped",
                             good.substr(0, BundleFile::kHeaderSize + (body / sealedChunk) * sealedChunk)});
            std::string swapped = good;
            std::swap_ranges(swapped.begin() + BundleFile::kHeaderSize,
                             swapped.begin() + BundleFile::kHeaderSize + sealedChunk,
                             swapped.begin() + BundleFile::kHeaderSize + sealedChunk);
            cases.push_back({"the first two chunks swapped", swapped});
        }
        for (const auto& [what, bytes] : cases)
            EXPECT_FALSE(BundleFile::Open(bytes, "key")) << sealing.what << ": " << what;
        EXPECT_FALSE(BundleFile::Open(good, "wrong key")) << sealing.what;
        EXPECT_FALSE(BundleFile::Open(good, "")) << sealing.what;
    }
}

// A damaged chunk is reported as what it is, and found where it sits.
TEST(BundleFile, AFailedOpenSaysWhy) {
    using F = BundleFile::Failure;
    const std::string good = *BundleFile::Seal(SampleEntries(), "key", 2, 16);
    std::string firstChunk = good;
    firstChunk[BundleFile::kHeaderSize] ^= 0x01;
    const std::pair<std::string, F> cases[] = {
        {"not a bundle at all", F::NotABundle},
        {firstChunk, F::FailedAuthentication},
    };
    for (const auto& [bytes, expected] : cases) {
        F failure{};
        EXPECT_FALSE(BundleFile::Open(bytes, "key", &failure));
        EXPECT_EQ(expected, failure);
    }
    F failure{};
    EXPECT_FALSE(BundleFile::Open(good, "another key", &failure));
    EXPECT_EQ(F::FailedAuthentication, failure);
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

// Assets are views into the bundle's one decrypted buffer: a payload is not
// copied when it is handed out, and it stays valid after the bundle closes.
TEST(CoveBundleLoader, HandsOutPayloadsWithoutCopies) {
    test::TempDir dir;
    std::vector<BundleFile::Entry> entries;
    for (int i = 0; i < 3; ++i)
        entries.push_back({AssetType::Bytes, "Assets/ResPackage/D/" + std::to_string(i) + ".bytes",
                           std::string(1000 + i, static_cast<char>('a' + i))});
    test::WriteFileBytes(dir / "d", *BundleFile::Seal(entries, "key"));
    CoveBundleLoader loader;
    loader.SetKey("key");
    auto bundle = loader.OpenSync((dir / "d").string());
    ASSERT_TRUE(bundle);
    auto all = loader.LoadAllAssets(bundle);
    ASSERT_EQ(3u, all.size());
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i - 1]->data().data() + all[i - 1]->data().size(), all[i]->data().data())
            << "payloads lie one after another in the bundle's buffer";
    loader.Close(bundle, false);
    bundle.reset();
    EXPECT_EQ(std::string(1002, 'c'), all[2]->data());
}

// Sub-assets find their parent by index, however many rows the bundle has.
TEST(CoveBundleLoader, SubAssetsBelongToTheirParent) {
    test::TempDir dir;
    std::vector<BundleFile::Entry> entries;
    for (uint32_t t = 0; t < 50; ++t) {
        const auto parent = static_cast<uint32_t>(entries.size());
        entries.push_back({AssetType::Texture, "Assets/ResPackage/T/" + std::to_string(t) + ".png", "png"});
        for (int k = 0; k < 3; ++k)
            entries.push_back(
                {AssetType::Sprite, "s" + std::to_string(t) + "_" + std::to_string(k), "", parent});
    }
    test::WriteFileBytes(dir / "t", *BundleFile::Seal(entries, "key"));
    CoveBundleLoader loader;
    loader.SetKey("key");
    auto bundle = loader.OpenSync((dir / "t").string());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(200u, loader.LoadAllAssets(bundle).size());
    auto texture = loader.LoadAsset(bundle, "Assets/ResPackage/T/17.png", AssetType::Texture);
    ASSERT_TRUE(texture);
    ASSERT_EQ(3u, texture->subAssets().size());
    EXPECT_EQ("s17_2", texture->subAssets()[2]->name());
}

}  // namespace
}  // namespace cove
