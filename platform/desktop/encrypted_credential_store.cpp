#include "platform/desktop/encrypted_credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>

#include "base/console.h"
#include "files/file_utility.h"
#include "platform/desktop/private_file.h"

namespace cove {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kMagic[4] = {'C', 'V', 'C', '1'};

void PutLength(std::string& out, size_t n) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
}

bool GetLength(std::string_view& in, size_t& n) {
    if (in.size() < 4) return false;
    n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<size_t>(static_cast<unsigned char>(in[static_cast<size_t>(i)])) << (8 * i);
    in.remove_prefix(4);
    return n <= in.size();
}

std::string Serialize(const std::map<std::string, std::string, std::less<>>& entries) {
    std::string out;
    for (auto& [k, v] : entries) {
        PutLength(out, k.size());
        out += k;
        PutLength(out, v.size());
        out += v;
    }
    return out;
}

bool Deserialize(std::string_view in, std::map<std::string, std::string, std::less<>>& entries) {
    while (!in.empty()) {
        size_t n;
        if (!GetLength(in, n)) return false;
        std::string key(in.substr(0, n));
        in.remove_prefix(n);
        if (!GetLength(in, n)) return false;
        entries[key] = std::string(in.substr(0, n));
        in.remove_prefix(n);
    }
    return true;
}

bool Seal(const std::string& key, const std::string& plain, std::string& out) {
    unsigned char nonce[kNonceSize];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    std::string cipher(plain.size(), '\0');
    int len = 0, tail = 0;
    unsigned char tag[kTagSize];
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 nonce) == 1;
    // The format tag is authenticated data, so a file of another format fails.
    ok = ok && EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kMagic),
                                 sizeof kMagic) == 1;
    ok = ok && (plain.empty() || EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                                                   reinterpret_cast<const unsigned char*>(plain.data()),
                                                   static_cast<int>(plain.size())) == 1);
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + len, &tail) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return false;
    out.assign(kMagic, sizeof kMagic);
    out.append(reinterpret_cast<char*>(nonce), kNonceSize);
    out += cipher;
    out.append(reinterpret_cast<char*>(tag), kTagSize);
    return true;
}

bool Open(const std::string& key, std::string_view sealed, std::string& plain) {
    if (sealed.size() < sizeof kMagic + kNonceSize + kTagSize ||
        sealed.substr(0, 4) != std::string_view(kMagic, 4))
        return false;
    auto nonce = reinterpret_cast<const unsigned char*>(sealed.data() + sizeof kMagic);
    std::string_view body =
        sealed.substr(sizeof kMagic + kNonceSize, sealed.size() - sizeof kMagic - kNonceSize - kTagSize);
    std::string tag(sealed.substr(sealed.size() - kTagSize));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    plain.assign(body.size(), '\0');
    int len = 0, tail = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 nonce) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kMagic),
                                sizeof kMagic) == 1;
    ok = ok && (body.empty() || EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                                                  reinterpret_cast<const unsigned char*>(body.data()),
                                                  static_cast<int>(body.size())) == 1);
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) plain.clear();
    return ok;
}

}  // namespace

EncryptedCredentialStore::EncryptedCredentialStore(std::string storePath, std::string keyPath)
    : storePath_(std::move(storePath)), keyPath_(std::move(keyPath)) {
    ready_ = LoadOrCreateKey() && ReadStore();
}

bool EncryptedCredentialStore::LoadOrCreateKey() {
    if (auto existing = FileUtility::ReadWholeFile(keyPath_)) {
        if (existing->size() != kKeySize) {
            Console::Error("Credential store: the key file " + keyPath_ + " is damaged");
            return false;
        }
        struct stat st {};
        if (::stat(keyPath_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
            Console::Warning("Credential store: the key file " + keyPath_ +
                             " was readable by others; now 0600");
            ::chmod(keyPath_.c_str(), 0600);
        }
        key_ = std::move(*existing);
        return true;
    }
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(kKeySize)) != 1 ||
        !desktop::WritePrivateFile(keyPath_, key)) {
        Console::Error("Credential store: cannot create the key file " + keyPath_);
        return false;
    }
    key_ = std::move(key);
    return true;
}

bool EncryptedCredentialStore::ReadStore() {
    auto sealed = FileUtility::ReadWholeFile(storePath_);
    if (!sealed) return true;  // nothing stored yet
    std::string plain;
    std::map<std::string, std::string, std::less<>> entries;
    if (!Open(key_, *sealed, plain) || !Deserialize(plain, entries)) {
        Console::Error("Credential store: " + storePath_ + " cannot be decrypted; starting empty");
        return true;
    }
    entries_ = std::move(entries);
    return true;
}

bool EncryptedCredentialStore::WriteStore(const std::map<std::string, std::string, std::less<>>& entries) {
    std::string sealed;
    if (!Seal(key_, Serialize(entries), sealed) || !desktop::WritePrivateFile(storePath_, sealed)) {
        Console::Error("Credential store: cannot write " + storePath_);
        return false;
    }
    return true;
}

bool EncryptedCredentialStore::Store(std::string_view key, std::string_view secret) {
    std::lock_guard lock(mutex_);
    if (!ready_) return false;
    auto next = entries_;
    next[std::string(key)] = std::string(secret);
    if (!WriteStore(next)) return false;
    entries_ = std::move(next);
    return true;
}

std::optional<std::string> EncryptedCredentialStore::Load(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

bool EncryptedCredentialStore::Remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!ready_) return false;
    auto it = entries_.find(key);
    if (it == entries_.end()) return true;
    auto next = entries_;
    next.erase(std::string(key));
    if (!WriteStore(next)) return false;
    entries_ = std::move(next);
    return true;
}

bool EncryptedCredentialStore::Clear() {
    std::lock_guard lock(mutex_);
    if (!ready_) return false;
    if (!WriteStore({})) return false;
    entries_.clear();
    return true;
}

std::vector<std::string> EncryptedCredentialStore::Keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (auto& [k, v] : entries_) keys.push_back(k);
    return keys;
}

}  // namespace cove
