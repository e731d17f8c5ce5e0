#pragma once
// The dev server's state: one SQLite file (WAL) under the data folder.
// Game users with their sessions, saves and pending restart orders; login
// SDK accounts with their sign-ins, tokens and recovery codes. Credentials
// are kept only as digests (tokens, sign values, codes) or as salted slow
// hashes (passwords). Every call is safe from any thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/cove_devserver/dev_crypto.h"

struct sqlite3;

namespace cove::devserver {

// The sign-in kinds of an SDK account and their bits in "binding".
enum class SignKind { Guest, Facebook, Google, Apple };
inline constexpr int kBindEmail = 1;
inline constexpr int BindBit(SignKind kind) {
    return kind == SignKind::Facebook ? 2 : kind == SignKind::Google ? 4 : kind == SignKind::Apple ? 8 : 0;
}

struct SdkAccount {
    int64_t id = 0;
    std::string email;  // empty for accounts without an e-mail login
    PasswordRecord password;
    int binding = 0;  // kBindEmail | BindBit(...) of the kinds it has
    int64_t created = 0;
};

enum class CodeCheck { Ok, Wrong, Expired, None };

struct UserRow {
    int64_t id = 0;
    std::string name;
    bool restartPending = false;
    int64_t saves = 0;
    int64_t created = 0;
};

struct SaveRow {
    int64_t user = 0;
    std::string key;
    int64_t bytes = 0;
    int64_t stamp = 0;
};

class DevStore {
public:
    // Opens or creates DIR/devserver.sqlite; none with `error` on failure.
    static std::unique_ptr<DevStore> Open(const std::filesystem::path& dataDir, std::string* error);
    ~DevStore();
    DevStore(const DevStore&) = delete;
    DevStore& operator=(const DevStore&) = delete;

    // Game users, by a name the server chooses ("device-…", "sdk-<id>").
    int64_t UserFor(const std::string& name);
    // A fresh game token for the user; only its digest is stored.
    std::string NewSession(int64_t user);
    std::optional<int64_t> SessionUser(const std::string& token);
    // `userRef` is a user's id or name. False when there is no such user.
    bool RequestRestart(const std::string& userRef);
    // True once per order: the order is cleared as it is taken.
    bool TakeRestart(int64_t user);
    bool SaveValues(int64_t user, const std::vector<std::pair<std::string, std::string>>& values,
                    int64_t stamp);
    std::optional<std::string> LoadSave(int64_t user, const std::string& key);

    // Login SDK accounts.
    std::optional<SdkAccount> AccountByEmail(const std::string& email);
    std::optional<SdkAccount> AccountBySign(SignKind kind, const std::string& sign);
    std::optional<SdkAccount> AccountById(int64_t id);
    // None when the e-mail is taken.
    std::optional<int64_t> CreateEmailAccount(const std::string& email, const PasswordRecord& password);
    // None when the sign value already has an account.
    std::optional<int64_t> CreateSignAccount(SignKind kind, const std::string& sign);
    bool SetPassword(int64_t account, const PasswordRecord& password);
    // False when the value (or e-mail) belongs to another account already.
    bool BindSign(int64_t account, SignKind kind, const std::string& sign);
    bool BindEmail(int64_t account, const std::string& email, const PasswordRecord& password);
    std::string NewSdkToken(int64_t account);
    std::optional<int64_t> SdkTokenAccount(const std::string& token);
    void SetRecoveryCode(const std::string& email, const std::string& code, int64_t expires);
    // A wrong code counts against the code; after five it is dropped.
    CodeCheck CheckRecoveryCode(const std::string& email, const std::string& code, int64_t now);

    // For the status page.
    std::vector<SdkAccount> Accounts(int limit);
    std::vector<UserRow> Users(int limit);
    std::vector<SaveRow> Saves(int limit);

private:
    explicit DevStore(sqlite3* db) : db_(db) {}
    std::optional<SdkAccount> AccountWhere(const std::string& where, const std::string& value);

    std::mutex mutex_;
    sqlite3* db_;
};

int64_t UnixNow();

}  // namespace cove::devserver
