#include "core/rijndael.h"

#include <openssl/evp.h>

#include <memory>
#include <mutex>

#include "base/base64.h"
#include "base/console.h"
#include "base/utf8.h"
#include "core/openssl_ptr.h"

namespace cove {
namespace {

using ContextDeleter = ossl::CipherCtxDeleter;
using CipherDeleter = ossl::CipherDeleter;

std::optional<std::string> Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return std::nullopt;
}

const char* CipherName(size_t keyLength) {
    switch (keyLength) {
        case 16:
            return "AES-128-ECB";
        case 24:
            return "AES-192-ECB";
        case 32:
            return "AES-256-ECB";
        default:
            return nullptr;
    }
}

// One fresh cipher per call, with OpenSSL's own PKCS#7 padding and check.
std::optional<std::string> Transform(std::string_view data, std::string_view key, bool encrypt,
                                     std::string* error) {
    const char* name = CipherName(key.size());
    if (!name) return Fail(error, "key length must be 16, 24 or 32 bytes");
    if (!encrypt && (data.empty() || data.size() % 16))
        return Fail(error, "input is not whole cipher blocks");
    std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) return Fail(error, "cipher is not available");
    if (EVP_CipherInit_ex(ctx.get(), cipher.get(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0) != 1)
        return Fail(error, "cipher set-up failed");
    std::string out(data.size() + 16, '\0');
    auto* dest = reinterpret_cast<unsigned char*>(out.data());
    int written = 0, final = 0;
    if (EVP_CipherUpdate(ctx.get(), dest, &written, reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) != 1)
        return Fail(error, "cipher transform failed");
    if (EVP_CipherFinal_ex(ctx.get(), dest + written, &final) != 1)
        return Fail(error, encrypt ? "cipher transform failed" : "padding is invalid");
    out.resize(static_cast<size_t>(written + final));
    return out;
}

}  // namespace

Rijndael& Rijndael::Instance() {
    static Rijndael instance;
    return instance;
}

bool Rijndael::SetEncryptKey(const std::optional<std::string>& pKey, std::string* error) {
    if (!pKey) {
        Fail(error, "Rijndael key is none");
        return false;
    }
    std::unique_lock lock(m_KeyLock);
    m_StrKey = *pKey;
    m_Key = *pKey;
    return true;
}

std::string Rijndael::GetKeyName() const {
    std::shared_lock lock(m_KeyLock);
    return m_StrKey;
}

std::optional<std::string> Rijndael::KeyOr(const std::optional<std::string>& key) const {
    if (key) return key;
    std::shared_lock lock(m_KeyLock);
    return m_Key;
}

std::optional<std::string> Rijndael::Encrypt(std::string_view data, std::string* error) const {
    auto key = KeyOr(std::nullopt);
    if (!key) return Fail(error, "Rijndael has no key");
    return EncryptBytes(data, *key, error);
}

std::optional<std::string> Rijndael::Decrypt(std::string_view data, std::string* error) const {
    auto key = KeyOr(std::nullopt);
    if (!key) return Fail(error, "Rijndael has no key");
    return DecryptBytes(data, *key, error);
}

std::optional<std::string> Rijndael::EncryptBytes(std::string_view utf8Data, std::string_view utf8Key,
                                                  std::string* error) {
    return Transform(utf8Data, utf8Key, true, error);
}

std::optional<std::string> Rijndael::DecryptBytes(std::string_view utf8Data, std::string_view utf8Key,
                                                  std::string* error) {
    return Transform(utf8Data, utf8Key, false, error);
}

std::optional<std::string> Rijndael::EncryptBase64(std::string_view jsonData,
                                                   const std::optional<std::string>& key,
                                                   std::string* error) const {
    auto useKey = KeyOr(key);
    if (!useKey || jsonData.empty()) {
        Console::Error("##### EncryptBase64");
        return std::string();
    }
    auto cipher = EncryptBytes(jsonData, *useKey, error);
    if (!cipher) return std::nullopt;
    return base64::Encode(*cipher);
}

std::optional<std::string> Rijndael::DecryptBase64(std::string_view jsonData,
                                                   const std::optional<std::string>& key,
                                                   std::string* error) const {
    auto useKey = KeyOr(key);
    if (!useKey || jsonData.empty()) {
        Console::Error("##### DecryptBase64");
        return std::string();
    }
    auto cipher = base64::Decode(jsonData);
    if (!cipher) return Fail(error, "input is not valid Base64");
    auto plain = DecryptBytes(*cipher, *useKey, error);
    if (!plain) return std::nullopt;
    if (utf8::IsValid(*plain)) return plain;
    return utf8::Sanitize(*plain);
}

}  // namespace cove
