#pragma once
// The config cipher: AES-128 in ECB mode with zero padding. Encrypted config
// tables and any bytes scripts protect for themselves use it; the content
// packer's side must follow the same byte rules, which `Encrypt` defines.
//
// Key text -> key bytes: the text's UTF-8 bytes, cut or zero-padded to 16.
// Every block is transformed on its own (no IV, no chaining); input whose
// length is not a multiple of 16 is zero-extended first, for decryption too.
//
// Failures (no key installed, a key that is not 16 bytes, nothing to decrypt)
// come back as none, with a short reason in `error` when it is given. Reasons
// never hold key material.
#include <atomic>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace cove {

class AES {
public:
    static constexpr int m_iROUNDS = 10;
    static constexpr size_t DEF_ALIGNMENT_16 = 16;

    static AES& Instance();

    AES();
    ~AES();
    AES(const AES&) = delete;
    AES& operator=(const AES&) = delete;

    // Installs the key. None leaves the cipher as it was and fails.
    bool SetEncryptKey(const std::optional<std::string>& key, bool isMultThread,
                       std::string* error = nullptr);
    static std::string GetKeyBytes(std::string_view key);
    // The key text last installed; empty before the first key.
    std::string GetKeyName() const;

    // false: every call shares this instance's one cipher context, so only
    // the main thread may call; true: each call sets up its own context.
    bool GetIsMultThread() const { return m_IsMultThread.load(std::memory_order_relaxed); }
    void SetIsMultThread(bool value) { m_IsMultThread.store(value, std::memory_order_relaxed); }

    std::optional<std::string> Encrypt(std::string_view data, std::string* error = nullptr);
    // The plaintext with its zero padding kept.
    std::optional<std::string> Decrypt(std::string_view data, std::string* error = nullptr);
    // Decrypts, drops the trailing zero bytes of the last block (so a text
    // that itself ends in zero bytes loses them) and decodes UTF-8, invalid
    // sequences becoming U+FFFD. Empty input fails: there is no last block.
    std::optional<std::string> DecryptToStr(std::string_view data, std::string* error = nullptr);

    // The ECB worker: `keyBytes` must be exactly 16 bytes. Output length is
    // the input's rounded up to a multiple of 16; empty input gives empty.
    std::optional<std::string> AESEncrypt(std::string_view data, std::string_view keyBytes, bool isDecode,
                                          bool isMultThread, std::string* error = nullptr);

private:
    struct SharedContext;

    std::optional<std::string> KeyBytes(std::string* error) const;

    mutable std::shared_mutex keyLock_;
    std::string m_StrKey;
    std::optional<std::string> m_Key;
    std::atomic<bool> m_IsMultThread{false};
    std::unique_ptr<SharedContext> shared_;
};

}  // namespace cove
