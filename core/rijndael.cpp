#include "core/rijndael.h"

#include <memory>
#include <mutex>

#include "base/base64.h"
#include "base/console.h"
#include "base/utf8.h"
#include "core/aes_transform.h"
#include "core/cipher_failure.h"

namespace cove {
namespace {

// A fresh context per call, with OpenSSL's own PKCS#7 padding and check.
std::optional<std::string> Transform(std::string_view data, std::string_view key, bool encrypt,
                                     std::string* error) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        return CipherFailure(error, "key length must be 16, 24 or 32 bytes");
    if (!encrypt && (data.empty() || data.size() % 16))
        return CipherFailure(error, "input is not whole cipher blocks");
    return AesTransform({key, {}, AesChaining::ECB, encrypt, true}, data, error);
}

}  // namespace

Rijndael& Rijndael::Instance() {
    static Rijndael instance;
    return instance;
}

bool Rijndael::SetEncryptKey(const std::optional<std::string>& pKey, std::string* error) {
    if (!pKey) {
        CipherFailure(error, "Rijndael key is none");
        return false;
    }
    std::unique_lock lock(keyLock_);
    m_StrKey = *pKey;
    m_Key = *pKey;
    return true;
}

std::string Rijndael::GetKeyName() const {
    std::shared_lock lock(keyLock_);
    return m_StrKey;
}

std::optional<std::string> Rijndael::KeyOr(const std::optional<std::string>& key) const {
    if (key) return key;
    std::shared_lock lock(keyLock_);
    return m_Key;
}

std::optional<std::string> Rijndael::Encrypt(std::string_view data, std::string* error) const {
    auto key = KeyOr(std::nullopt);
    if (!key) return CipherFailure(error, "Rijndael has no key");
    return EncryptBytes(data, *key, error);
}

std::optional<std::string> Rijndael::Decrypt(std::string_view data, std::string* error) const {
    auto key = KeyOr(std::nullopt);
    if (!key) return CipherFailure(error, "Rijndael has no key");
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
    if (!cipher) return CipherFailure(error, "input is not valid Base64");
    auto plain = DecryptBytes(*cipher, *useKey, error);
    if (!plain) return std::nullopt;
    if (utf8::IsValid(*plain)) return plain;
    return utf8::Sanitize(*plain);
}

}  // namespace cove
