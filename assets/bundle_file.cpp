#include "assets/bundle_file.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <cstring>
#include <memory>

namespace cove {
namespace {

constexpr size_t kSaltSize = 16;
constexpr size_t kNonceSize = 12;
constexpr size_t kKeySize = 32;
constexpr std::string_view kKeyPrefix = "cove-bundle-key:";
constexpr size_t kNoncePrefixSize = 8;  // version 2: the chunk index makes up the other 4 bytes
constexpr std::string_view kBodyInfo = "cove bundle body v1";
constexpr std::string_view kSivInfo = "cove bundle salt v1";
constexpr std::string_view kBodyInfoV2 = "cove bundle body v2";
constexpr std::string_view kSivInfoV2 = "cove bundle salt v2";

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

std::optional<std::string> Hkdf(std::string_view keyText, std::string_view salt, std::string_view info) {
    std::string ikm = std::string(kKeyPrefix) + std::string(keyText);
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0) return std::nullopt;
    auto bytes = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };
    if (EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0) return std::nullopt;
    if (!salt.empty() &&
        EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), bytes(salt), static_cast<int>(salt.size())) <= 0)
        return std::nullopt;
    if (EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), bytes(ikm), static_cast<int>(ikm.size())) <= 0)
        return std::nullopt;
    if (EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), bytes(info), static_cast<int>(info.size())) <= 0)
        return std::nullopt;
    std::string out(kKeySize, '\0');
    size_t len = out.size();
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len) <= 0 ||
        len != kKeySize)
        return std::nullopt;
    return out;
}

void PutU16(std::string& out, uint16_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads little-endian fields off the front of a byte range; any read past the
// end sets `failed` and yields zero.
struct Reader {
    std::string_view data;
    size_t pos = 0;
    bool failed = false;

    uint64_t Uint(size_t width) {
        if (failed || data.size() - pos < width) {
            failed = true;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i)
            v |= uint64_t(static_cast<unsigned char>(data[pos + i])) << (8 * i);
        pos += width;
        return v;
    }
    std::string Bytes(size_t n) {
        if (failed || data.size() - pos < n) {
            failed = true;
            return {};
        }
        std::string s(data.substr(pos, n));
        pos += n;
        return s;
    }
};

std::optional<std::string> EncodeBody(const std::vector<BundleFile::Entry>& entries) {
    std::string index;
    PutU32(index, static_cast<uint32_t>(entries.size()));
    uint64_t offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.name.size() > 0xFFFF) return std::nullopt;
        if (e.parent != BundleFile::kNoParent && e.parent >= i) return std::nullopt;
        index.push_back(static_cast<char>(e.type));
        PutU32(index, e.parent);
        PutU16(index, static_cast<uint16_t>(e.name.size()));
        index += e.name;
        PutU64(index, offset);
        PutU64(index, e.data.size());
        offset += e.data.size();
    }
    std::string body = std::move(index);
    body.reserve(body.size() + offset);
    for (const auto& e : entries) body += e.data;
    return body;
}

bool DecodeIndex(BundleFile::Content& content) {
    Reader r{content.body};
    uint64_t count = r.Uint(4);
    // Each index row takes at least 23 bytes: a count beyond that is damage.
    if (r.failed || count > content.body.size() / 23) return false;
    content.entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        BundleFile::IndexEntry e;
        uint64_t type = r.Uint(1);
        e.parent = static_cast<uint32_t>(r.Uint(4));
        e.name = r.Bytes(r.Uint(2));
        e.offset = r.Uint(8);
        e.size = r.Uint(8);
        if (r.failed || type > static_cast<uint64_t>(AssetType::Font)) return false;
        if (e.parent != BundleFile::kNoParent && e.parent >= i) return false;
        e.type = static_cast<AssetType>(type);
        content.entries.push_back(std::move(e));
    }
    const uint64_t payloadStart = r.pos;
    const uint64_t payloadSize = content.body.size() - payloadStart;
    for (auto& e : content.entries) {
        if (e.offset > payloadSize || e.size > payloadSize - e.offset) return false;
        e.offset += payloadStart;
    }
    return true;
}

std::string Header(uint32_t version, std::string_view salt, std::string_view nonce) {
    std::string header(BundleFile::kMagic);
    PutU32(header, version);
    header += salt;
    header += nonce;
    return header;
}

using Bytes = unsigned char*;
using CBytes = const unsigned char*;
CBytes U(std::string_view s) {
    return reinterpret_cast<CBytes>(s.data());
}

// One AES-256-GCM pass over `size` bytes at `in` into `out` (in == out is
// allowed), with the additional data; seals (tag written) or opens (tag checked).
bool Gcm(bool seal, std::string_view key, std::string_view nonce, std::string_view aad, CBytes in, Bytes out,
         size_t size, Bytes tag) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    const EVP_CIPHER* cipher = EVP_aes_256_gcm();
    int len = 0;
    bool ok = (seal ? EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr)
                    : EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr)) == 1;
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1;
    ok = ok && (seal ? EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce))
                     : EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce))) == 1;
    ok =
        ok && (seal ? EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(aad), static_cast<int>(aad.size()))
                    : EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(aad), static_cast<int>(aad.size()))) == 1;
    // EVP lengths are int: large ranges go in pieces.
    size_t done = 0;
    while (ok && done < size) {
        int piece = static_cast<int>(std::min<size_t>(size - done, 1 << 30));
        ok = (seal ? EVP_EncryptUpdate(ctx.get(), out + done, &len, in + done, piece)
                   : EVP_DecryptUpdate(ctx.get(), out + done, &len, in + done, piece)) == 1;
        done += static_cast<size_t>(len);
    }
    if (!ok) return false;
    unsigned char rest[16];
    if (seal)
        return EVP_EncryptFinal_ex(ctx.get(), rest, &len) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, BundleFile::kTagSize, tag) == 1;
    return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, BundleFile::kTagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), rest, &len) == 1;
}

// Chunk i of a version 2 body: its nonce (the header's prefix and i) and its
// additional data (the header, i, and whether it is the last chunk, so that
// dropping whole chunks from the end fails too).
std::string ChunkNonce(std::string_view prefix, uint32_t index) {
    std::string nonce(prefix);
    PutU32(nonce, index);
    return nonce;
}
std::string ChunkAad(std::string_view header, uint32_t index, bool last) {
    std::string aad(header);
    PutU32(aad, index);
    aad.push_back(last ? '\1' : '\0');
    return aad;
}

size_t ChunkCount(size_t bodySize, size_t chunkSize) {
    return bodySize == 0 ? 1 : (bodySize + chunkSize - 1) / chunkSize;
}

}  // namespace

std::optional<std::string> BundleFile::Seal(const std::vector<Entry>& entries, std::string_view keyText,
                                            uint32_t version, uint32_t chunkSize) {
    auto body = EncodeBody(entries);
    if (!body) return std::nullopt;
    return SealBody(*body, keyText, version, chunkSize);
}

std::optional<std::string> BundleFile::SealBody(std::string_view bodyBytes, std::string_view keyText,
                                                uint32_t version, uint32_t chunkSize) {
    if ((version != 1 && version != 2) || chunkSize == 0 || chunkSize > kMaxChunkSize) return std::nullopt;
    const std::optional<std::string_view> body = bodyBytes;
    auto sivKey = Hkdf(keyText, {}, version == 1 ? kSivInfo : kSivInfoV2);
    if (!sivKey) return std::nullopt;

    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    if (!HMAC(EVP_sha256(), sivKey->data(), static_cast<int>(sivKey->size()), U(*body), body->size(), mac,
              &macLen))
        return std::nullopt;
    const std::string salt(reinterpret_cast<char*>(mac), kSaltSize);
    auto key = Hkdf(keyText, salt, version == 1 ? kBodyInfo : kBodyInfoV2);
    if (!key) return std::nullopt;

    if (version == 1) {
        const std::string nonce(reinterpret_cast<char*>(mac) + kSaltSize, kNonceSize);
        std::string out = Header(1, salt, nonce);
        const std::string header = out;
        out.resize(kHeaderSize + body->size() + kTagSize);
        auto* dst = reinterpret_cast<Bytes>(out.data()) + kHeaderSize;
        if (!Gcm(true, *key, nonce, header, U(*body), dst, body->size(), dst + body->size()))
            return std::nullopt;
        return out;
    }
    std::string prefixAndSize(reinterpret_cast<char*>(mac) + kSaltSize, kNoncePrefixSize);
    PutU32(prefixAndSize, chunkSize);
    std::string out = Header(2, salt, prefixAndSize);
    const std::string header = out;
    const size_t chunks = ChunkCount(body->size(), chunkSize);
    out.resize(kHeaderSize + body->size() + chunks * kTagSize);
    auto* dst = reinterpret_cast<Bytes>(out.data()) + kHeaderSize;
    const std::string_view prefix = std::string_view(prefixAndSize).substr(0, kNoncePrefixSize);
    for (size_t i = 0; i < chunks; ++i) {
        const size_t at = i * chunkSize;
        const size_t size = std::min<size_t>(chunkSize, body->size() - at);
        Bytes chunk = dst + at + i * kTagSize;
        const auto index = static_cast<uint32_t>(i);
        if (!Gcm(true, *key, ChunkNonce(prefix, index), ChunkAad(header, index, i + 1 == chunks),
                 U(*body) + at, chunk, size, chunk + size))
            return std::nullopt;
    }
    return out;
}

const char* BundleFile::FailureText(Failure failure) {
    switch (failure) {
        case Failure::NotABundle:
            return "not a bundle file";
        case Failure::FailedAuthentication:
            return "failed authentication (a damaged file, or one sealed under another bundle key: "
                   "check the bundle key setting)";
        case Failure::DamagedIndex:
            return "its index does not fit its body";
        case Failure::OutOfResources:
            return "the cipher could not be set up";
    }
    return "unknown";
}

std::optional<BundleFile::Content> BundleFile::Open(std::string_view fileBytes, std::string_view keyText,
                                                    Failure* failure) {
    return Open(std::string(fileBytes), keyText, failure);
}

std::optional<BundleFile::Content> BundleFile::Open(std::string&& fileBytes, std::string_view keyText,
                                                    Failure* failure) {
    auto fail = [failure](Failure why) -> std::optional<Content> {
        if (failure) *failure = why;
        return std::nullopt;
    };
    if (fileBytes.size() < kHeaderSize + kTagSize || !std::string_view(fileBytes).starts_with(kMagic))
        return fail(Failure::NotABundle);
    Reader header{std::string_view(fileBytes).substr(0, kHeaderSize), kMagic.size()};
    const uint64_t version = header.Uint(4);
    if (version != 1 && version != 2) return fail(Failure::NotABundle);
    const std::string salt = header.Bytes(kSaltSize);
    auto key = Hkdf(keyText, salt, version == 1 ? kBodyInfo : kBodyInfoV2);
    if (header.failed || !key) return fail(Failure::OutOfResources);

    auto storage = std::make_shared<std::string>(std::move(fileBytes));
    const std::string headerBytes = storage->substr(0, kHeaderSize);
    auto* data = reinterpret_cast<Bytes>(storage->data()) + kHeaderSize;
    const size_t sealedSize = storage->size() - kHeaderSize;
    size_t bodySize = 0;

    if (version == 1) {
        const std::string nonce = header.Bytes(kNonceSize);
        bodySize = sealedSize - kTagSize;
        if (!Gcm(false, *key, nonce, headerBytes, data, data, bodySize, data + bodySize))
            return fail(Failure::FailedAuthentication);
    } else {
        const std::string prefix = header.Bytes(kNoncePrefixSize);
        const uint64_t chunkSize = header.Uint(4);
        if (header.failed || chunkSize == 0 || chunkSize > kMaxChunkSize) return fail(Failure::NotABundle);
        const size_t sealedChunk = chunkSize + kTagSize;
        const size_t chunks = (sealedSize + sealedChunk - 1) / sealedChunk;
        const size_t lastSealed = sealedSize - (chunks - 1) * sealedChunk;
        if (lastSealed < kTagSize) return fail(Failure::FailedAuthentication);
        // Each chunk is checked before the next is read, and moved down over
        // the tags before it, so the body ends up whole in the file's buffer.
        for (size_t i = 0; i < chunks; ++i) {
            const bool last = i + 1 == chunks;
            const size_t size = last ? lastSealed - kTagSize : chunkSize;
            Bytes chunk = data + i * sealedChunk;
            const auto index = static_cast<uint32_t>(i);
            if (!Gcm(false, *key, ChunkNonce(prefix, index), ChunkAad(headerBytes, index, last), chunk, chunk,
                     size, chunk + size))
                return fail(Failure::FailedAuthentication);
            if (i > 0) std::memmove(data + i * chunkSize, chunk, size);
            bodySize += size;
        }
    }

    Content content;
    content.body = std::string_view(storage->data() + kHeaderSize, bodySize);
    content.storage = std::move(storage);
    if (!DecodeIndex(content)) return fail(Failure::DamagedIndex);
    return content;
}

}  // namespace cove
