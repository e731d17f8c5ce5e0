#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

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

// A writer of the documented file layout, written from the format notes
// alone (the body's index and payloads, the key derivation, the header, the
// whole-body or chunked sealing), with salts and nonces of its own choosing:
// files that another packer lays out by those notes must open.
namespace reference {

void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string Body(const std::vector<BundleFile::Entry>& entries) {
    std::string index, payloads;
    Put(index, entries.size(), 4);
    for (const auto& e : entries) {
        Put(index, static_cast<uint64_t>(e.type), 1);
        Put(index, e.parent, 4);
        Put(index, e.name.size(), 2);
        index += e.name;
        Put(index, payloads.size(), 8);
        Put(index, e.data.size(), 8);
        payloads += e.data;
    }
    return index + payloads;
}

const unsigned char* U(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

std::string BodyKey(std::string_view keyText, std::string_view salt, uint32_t version) {
    const std::string ikm = "cove-bundle-key:" + std::string(keyText);
    const std::string info = "cove bundle body v" + std::to_string(version);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), &EVP_PKEY_CTX_free);
    std::string key(32, '\0');
    size_t size = key.size();
    const bool ok = ctx && EVP_PKEY_derive_init(ctx.get()) > 0 &&
                    EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) > 0 &&
                    EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), U(salt), static_cast<int>(salt.size())) > 0 &&
                    EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), U(ikm), static_cast<int>(ikm.size())) > 0 &&
                    EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), U(info), static_cast<int>(info.size())) > 0 &&
                    EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(key.data()), &size) > 0;
    EXPECT_TRUE(ok);
    return key;
}

// AES-256-GCM of `plain` with the additional data: cipher text, then the 16-byte tag.
std::string Gcm(std::string_view key, std::string_view nonce, std::string_view aad, std::string_view plain) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    std::string out(plain.size() + 16, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                                  nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(aad), static_cast<int>(aad.size())) == 1;
    if (ok && !plain.empty())
        ok = EVP_EncryptUpdate(ctx.get(), o, &len, U(plain), static_cast<int>(plain.size())) == 1;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), o + plain.size(), &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, o + plain.size()) == 1;
    EXPECT_TRUE(ok);
    return out;
}

std::string Header(uint32_t version, std::string_view salt, std::string_view rest) {
    std::string header = "COVEBNDL";
    Put(header, version, 4);
    return header + std::string(salt) + std::string(rest);
}

std::string Version1(std::string_view body, std::string_view keyText) {
    const std::string salt(16, 's'), nonce = "twelve-bytes";
    const std::string header = Header(1, salt, nonce);
    return header + Gcm(BodyKey(keyText, salt, 1), nonce, header, body);
}

std::string Version2(std::string_view body, std::string_view keyText, uint32_t chunkSize) {
    const std::string salt(16, 't'), prefix = "prefix-8";
    std::string rest = prefix;
    Put(rest, chunkSize, 4);
    const std::string header = Header(2, salt, rest);
    const std::string key = BodyKey(keyText, salt, 2);
    const size_t chunks = body.empty() ? 1 : (body.size() + chunkSize - 1) / chunkSize;
    std::string out = header;
    for (size_t i = 0; i < chunks; ++i) {
        std::string nonce = prefix, aad = header;
        Put(nonce, i, 4);
        Put(aad, i, 4);
        Put(aad, i + 1 == chunks ? 1 : 0, 1);
        out += Gcm(key, nonce, aad, body.substr(i * chunkSize, chunkSize));
    }
    return out;
}

}  // namespace reference

TEST(BundleFile, FilesLaidOutByTheFormatNotesOpen) {
    const std::string body = reference::Body(SampleEntries());
    const std::pair<const char*, std::string> files[] = {
        {"version 1", reference::Version1(body, "key")},
        {"version 2, one chunk", reference::Version2(body, "key", 1u << 20)},
        {"version 2, chunks of 16 bytes", reference::Version2(body, "key", 16)},
        {"version 2, the body a whole number of chunks", reference::Version2(body, "key", 1)},
        {"version 1, empty", reference::Version1(reference::Body({}), "key")},
        {"version 2, empty", reference::Version2(reference::Body({}), "key", 16)},
    };
    for (const auto& [what, file] : files) {
        BundleFile::Failure failure{};
        auto content = BundleFile::Open(file, "key", &failure);
        ASSERT_TRUE(content) << what << ": " << BundleFile::FailureText(failure);
        const auto expected =
            std::string(what).ends_with("empty") ? std::vector<BundleFile::Entry>{} : SampleEntries();
        ASSERT_EQ(expected.size(), content->entries.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].type, content->entries[i].type) << what;
            EXPECT_EQ(expected[i].name, content->entries[i].name) << what;
            EXPECT_EQ(expected[i].parent, content->entries[i].parent) << what;
            EXPECT_EQ(expected[i].data, content->Payload(content->entries[i])) << what;
        }
        EXPECT_FALSE(BundleFile::Open(file, "another key")) << what;
    }
    // Our own writer lays the body out the same way (its salt follows from the body).
    for (uint32_t version : {1u, 2u})
        EXPECT_EQ(*BundleFile::Seal(SampleEntries(), "key", version),
                  *BundleFile::SealBody(body, "key", version))
            << "version " << version;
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
