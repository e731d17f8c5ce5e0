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
constexpr std::string_view kBodyInfo = "cove bundle body v1";
constexpr std::string_view kSivInfo = "cove bundle salt v1";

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
        if (r.failed || type > static_cast<uint64_t>(AssetType::Manifest)) return false;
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

std::string Header(std::string_view salt, std::string_view nonce) {
    std::string header(BundleFile::kMagic);
    PutU32(header, BundleFile::kVersion);
    header += salt;
    header += nonce;
    return header;
}

}  // namespace

std::optional<std::string> BundleFile::Seal(const std::vector<Entry>& entries, std::string_view keyText) {
    auto body = EncodeBody(entries);
    auto sivKey = Hkdf(keyText, {}, kSivInfo);
    if (!body || !sivKey) return std::nullopt;

    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    if (!HMAC(EVP_sha256(), sivKey->data(), static_cast<int>(sivKey->size()),
              reinterpret_cast<const unsigned char*>(body->data()), body->size(), mac, &macLen))
        return std::nullopt;
    std::string salt(reinterpret_cast<char*>(mac), kSaltSize);
    std::string nonce(reinterpret_cast<char*>(mac) + kSaltSize, kNonceSize);
    auto key = Hkdf(keyText, salt, kBodyInfo);
    if (!key) return std::nullopt;

    std::string out = Header(salt, nonce);
    const size_t bodyAt = out.size();
    out.resize(bodyAt + body->size() + kTagSize);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key->data()),
                                        reinterpret_cast<const unsigned char*>(nonce.data())) == 1;
    ok = ok && EVP_EncryptUpdate(ctx.get(), nullptr, &len, dst, static_cast<int>(bodyAt)) == 1;
    // EVP lengths are int: feed large bodies in pieces.
    size_t done = 0;
    while (ok && done < body->size()) {
        int piece = static_cast<int>(std::min<size_t>(body->size() - done, 1 << 30));
        ok = EVP_EncryptUpdate(ctx.get(), dst + bodyAt + done, &len,
                               reinterpret_cast<const unsigned char*>(body->data()) + done, piece) == 1;
        done += static_cast<size_t>(len);
    }
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), dst + bodyAt + done, &len) == 1;
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, dst + bodyAt + body->size()) == 1;
    if (!ok) return std::nullopt;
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
    if (header.Uint(4) != kVersion) return fail(Failure::NotABundle);
    std::string salt = header.Bytes(kSaltSize);
    std::string nonce = header.Bytes(kNonceSize);
    auto key = Hkdf(keyText, salt, kBodyInfo);
    if (header.failed || !key) return fail(Failure::OutOfResources);

    auto storage = std::make_shared<std::string>(std::move(fileBytes));
    const size_t bodySize = storage->size() - kHeaderSize - kTagSize;
    auto* bytes = reinterpret_cast<unsigned char*>(storage->data());
    unsigned char* body = bytes + kHeaderSize;

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key->data()),
                                        reinterpret_cast<const unsigned char*>(nonce.data())) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes, static_cast<int>(kHeaderSize)) == 1;
    // In place (GCM allows it), in pieces because EVP lengths are int.
    size_t done = 0;
    while (ok && done < bodySize) {
        int piece = static_cast<int>(std::min<size_t>(bodySize - done, 1 << 30));
        ok = EVP_DecryptUpdate(ctx.get(), body + done, &len, body + done, piece) == 1;
        done += static_cast<size_t>(len);
    }
    unsigned char tag[kTagSize];
    std::memcpy(tag, body + bodySize, kTagSize);
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1;
    if (!ok) return fail(Failure::OutOfResources);
    unsigned char rest[16];
    if (EVP_DecryptFinal_ex(ctx.get(), rest, &len) != 1) return fail(Failure::FailedAuthentication);

    Content content;
    content.body = std::string_view(storage->data() + kHeaderSize, bodySize);
    content.storage = std::move(storage);
    if (!DecodeIndex(content)) return fail(Failure::DamagedIndex);
    return content;
}

}  // namespace cove
