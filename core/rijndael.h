#pragma once
// The text cipher of the package record, the version files and lists and the
// protected preferences: AES with a 128-bit block, ECB, PKCS#7 padding and no
// IV, carried as Base64 text (standard alphabet, with padding). The key is
// the full UTF-8 bytes of its text, neither cut nor padded, so its length
// (16, 24 or 32 bytes) chooses AES-128, -192 or -256.
//
// Failures (a key of another length, bad Base64, bad padding, no key) come
// back as none, with a short reason in `error` when it is given. Reasons
// never hold key material.
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace cove {

class Rijndael {
public:
    static Rijndael& Instance();

    // Installs the key text; none fails and keeps the key as it was.
    bool SetEncryptKey(const std::optional<std::string>& pKey, std::string* error = nullptr);
    // The key text last installed; empty before the first key.
    std::string GetKeyName() const;

    // `EncryptBytes` / `DecryptBytes` with the installed key.
    std::optional<std::string> Encrypt(std::string_view data, std::string* error = nullptr) const;
    std::optional<std::string> Decrypt(std::string_view data, std::string* error = nullptr) const;

    static std::optional<std::string> EncryptBytes(std::string_view utf8Data, std::string_view utf8Key,
                                                   std::string* error = nullptr);
    // Fails on input that is not whole blocks or whose padding is wrong
    // (empty input among them: a real ciphertext holds at least one block).
    static std::optional<std::string> DecryptBytes(std::string_view utf8Data, std::string_view utf8Key,
                                                   std::string* error = nullptr);

    // Base64 of the cipher of `jsonData`'s bytes under `key`, or under the
    // installed key when `key` is none. Empty text, or no key at all, prints
    // "##### EncryptBase64" as a console error and gives the empty text.
    std::optional<std::string> EncryptBase64(std::string_view jsonData,
                                             const std::optional<std::string>& key = std::nullopt,
                                             std::string* error = nullptr) const;
    // The reverse, decoding the plaintext as UTF-8 (invalid sequences as
    // U+FFFD). Empty text, or no key, prints "##### DecryptBase64" likewise.
    // Whitespace between Base64 groups is skipped, anything else out of place
    // fails.
    std::optional<std::string> DecryptBase64(std::string_view jsonData,
                                             const std::optional<std::string>& key = std::nullopt,
                                             std::string* error = nullptr) const;

private:
    std::optional<std::string> KeyOr(const std::optional<std::string>& key) const;

    mutable std::shared_mutex keyLock_;
    std::string m_StrKey;
    std::optional<std::string> m_Key;
};

}  // namespace cove
