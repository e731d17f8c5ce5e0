#pragma once
// Credentials in a file encrypted with AES-256-GCM under a per-install key.
// The key is 32 random bytes in its own file, mode 0600; the store file
// (also 0600) holds a fresh nonce, the ciphertext of all entries and the
// tag, and is replaced atomically on every change. A store file that fails
// its tag reads as empty (with an error line), never as garbage.
#include <map>
#include <mutex>
#include <string>

#include "platform/credential_store.h"

namespace cove {

class EncryptedCredentialStore : public CredentialStore {
public:
    // `storePath` is the encrypted file, `keyPath` the key file; both are
    // created on first use. Check Ready().
    EncryptedCredentialStore(std::string storePath, std::string keyPath);
    bool Ready() const { return ready_; }

    bool Store(std::string_view key, std::string_view secret) override;
    std::optional<std::string> Load(std::string_view key) const override;
    bool Remove(std::string_view key) override;
    bool Clear() override;
    std::vector<std::string> Keys() const override;

private:
    bool LoadOrCreateKey();
    bool ReadStore();
    bool WriteStore(const std::map<std::string, std::string, std::less<>>& entries);

    std::string storePath_;
    std::string keyPath_;
    std::string key_;
    bool ready_ = false;
    std::map<std::string, std::string, std::less<>> entries_;
    mutable std::mutex mutex_;
};

}  // namespace cove
