#include "tools/cove_devserver/dev_store.h"

#include <sqlite3.h>

#include <chrono>

namespace cove::devserver {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, created INTEGER NOT NULL, restart INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, user INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS saves(
  user INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, stamp INTEGER NOT NULL, PRIMARY KEY(user, key));
CREATE TABLE IF NOT EXISTS sdk_accounts(
  id INTEGER PRIMARY KEY, email TEXT UNIQUE, pass_salt TEXT, pass_hash TEXT, pass_iter INTEGER NOT NULL DEFAULT 0,
  guest_sign TEXT UNIQUE, fb_sign TEXT UNIQUE, gg_sign TEXT UNIQUE, ap_sign TEXT UNIQUE, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sdk_tokens(
  token_hash TEXT PRIMARY KEY, account INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sdk_codes(
  email TEXT PRIMARY KEY, code_hash TEXT NOT NULL, expires INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0);
)sql";

const char* SignColumn(SignKind kind) {
    switch (kind) {
        case SignKind::Guest:
            return "guest_sign";
        case SignKind::Facebook:
            return "fb_sign";
        case SignKind::Google:
            return "gg_sign";
        case SignKind::Apple:
            return "ap_sign";
    }
    return "guest_sign";
}

// One prepared statement, finalized at the end of its scope.
class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr); }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Stmt& Bind(int i, const std::string& v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Bind(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // SQLITE_ROW or SQLITE_DONE on success.
    int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    bool Run() {
        int rc = Step();
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const {
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col))
                 : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

constexpr const char* kAccountColumns =
    "SELECT id, coalesce(email,''), coalesce(pass_salt,''), coalesce(pass_hash,''), pass_iter, "
    "(email IS NOT NULL) | (fb_sign IS NOT NULL) * 2 | (gg_sign IS NOT NULL) * 4 | (ap_sign IS NOT NULL) * "
    "8, "
    "created FROM sdk_accounts ";

SdkAccount ReadAccount(const Stmt& s) {
    SdkAccount a;
    a.id = s.Int(0);
    a.email = s.Text(1);
    a.password.salt = s.Text(2);
    a.password.hash = s.Text(3);
    a.password.iterations = static_cast<int>(s.Int(4));
    a.binding = static_cast<int>(s.Int(5));
    a.created = s.Int(6);
    return a;
}

}  // namespace

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<DevStore> DevStore::Open(const std::filesystem::path& dataDir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    sqlite3* db = nullptr;
    const auto file = dataDir / "devserver.sqlite";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + kSchema;
    if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "cannot set up " + file.string() + ": " + (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<DevStore>(new DevStore(db));
}

DevStore::~DevStore() {
    sqlite3_close(db_);
}

int64_t DevStore::UserFor(const std::string& name) {
    std::lock_guard lock(mutex_);
    Stmt insert(db_, "INSERT OR IGNORE INTO users(name, created) VALUES(?, ?)");
    insert.Bind(1, name).Bind(2, UnixNow()).Run();
    Stmt find(db_, "SELECT id FROM users WHERE name = ?");
    find.Bind(1, name);
    return find.Step() == SQLITE_ROW ? find.Int(0) : 0;
}

std::string DevStore::NewSession(int64_t user) {
    std::string token = RandomHex(16);
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO sessions(token_hash, user, created) VALUES(?, ?, ?)");
    s.Bind(1, Sha256Hex(token)).Bind(2, user).Bind(3, UnixNow());
    return s.Run() ? token : std::string();
}

std::optional<int64_t> DevStore::SessionUser(const std::string& token) {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT user FROM sessions WHERE token_hash = ?");
    s.Bind(1, Sha256Hex(token));
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return s.Int(0);
}

bool DevStore::RequestRestart(const std::string& userRef) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "UPDATE users SET restart = 1 WHERE name = ?1 OR CAST(id AS TEXT) = ?1");
    s.Bind(1, userRef);
    return s.Run() && sqlite3_changes(db_) > 0;
}

bool DevStore::TakeRestart(int64_t user) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "UPDATE users SET restart = 0 WHERE id = ? AND restart = 1");
    s.Bind(1, user);
    return s.Run() && sqlite3_changes(db_) > 0;
}

bool DevStore::SaveValues(int64_t user, const std::vector<std::pair<std::string, std::string>>& values,
                          int64_t stamp) {
    std::lock_guard lock(mutex_);
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    bool ok = true;
    for (const auto& [key, value] : values) {
        Stmt s(db_,
               "INSERT INTO saves(user, key, value, stamp) VALUES(?, ?, ?, ?) "
               "ON CONFLICT(user, key) DO UPDATE SET value = excluded.value, stamp = excluded.stamp");
        ok = s.Bind(1, user).Bind(2, key).Bind(3, value).Bind(4, stamp).Run() && ok;
    }
    sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

std::optional<std::string> DevStore::LoadSave(int64_t user, const std::string& key) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT value FROM saves WHERE user = ? AND key = ?");
    s.Bind(1, user).Bind(2, key);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return s.Text(0);
}

std::optional<SdkAccount> DevStore::AccountWhere(const std::string& where, const std::string& value) {
    Stmt s(db_, std::string(kAccountColumns) + "WHERE " + where + " = ?");
    s.Bind(1, value);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return ReadAccount(s);
}

std::optional<SdkAccount> DevStore::AccountByEmail(const std::string& email) {
    std::lock_guard lock(mutex_);
    return AccountWhere("email", email);
}

std::optional<SdkAccount> DevStore::AccountBySign(SignKind kind, const std::string& sign) {
    std::lock_guard lock(mutex_);
    return AccountWhere(SignColumn(kind), Sha256Hex(sign));
}

std::optional<SdkAccount> DevStore::AccountById(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, std::string(kAccountColumns) + "WHERE id = ?");
    s.Bind(1, id);
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return ReadAccount(s);
}

std::optional<int64_t> DevStore::CreateEmailAccount(const std::string& email,
                                                    const PasswordRecord& password) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "INSERT INTO sdk_accounts(email, pass_salt, pass_hash, pass_iter, created) VALUES(?, ?, ?, ?, ?)");
    s.Bind(1, email)
        .Bind(2, password.salt)
        .Bind(3, password.hash)
        .Bind(4, password.iterations)
        .Bind(5, UnixNow());
    if (s.Step() != SQLITE_DONE) return std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

std::optional<int64_t> DevStore::CreateSignAccount(SignKind kind, const std::string& sign) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, std::string("INSERT INTO sdk_accounts(") + SignColumn(kind) + ", created) VALUES(?, ?)");
    s.Bind(1, Sha256Hex(sign)).Bind(2, UnixNow());
    if (s.Step() != SQLITE_DONE) return std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

bool DevStore::SetPassword(int64_t account, const PasswordRecord& password) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "UPDATE sdk_accounts SET pass_salt = ?, pass_hash = ?, pass_iter = ? WHERE id = ?");
    s.Bind(1, password.salt).Bind(2, password.hash).Bind(3, password.iterations).Bind(4, account);
    return s.Run() && sqlite3_changes(db_) > 0;
}

bool DevStore::BindSign(int64_t account, SignKind kind, const std::string& sign) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, std::string("UPDATE sdk_accounts SET ") + SignColumn(kind) + " = ? WHERE id = ?");
    s.Bind(1, Sha256Hex(sign)).Bind(2, account);
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

bool DevStore::BindEmail(int64_t account, const std::string& email, const PasswordRecord& password) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "UPDATE sdk_accounts SET email = ?, pass_salt = ?, pass_hash = ?, pass_iter = ? WHERE id = ?");
    s.Bind(1, email)
        .Bind(2, password.salt)
        .Bind(3, password.hash)
        .Bind(4, password.iterations)
        .Bind(5, account);
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

std::string DevStore::NewSdkToken(int64_t account) {
    std::string token = RandomHex(16);
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO sdk_tokens(token_hash, account, created) VALUES(?, ?, ?)");
    s.Bind(1, Sha256Hex(token)).Bind(2, account).Bind(3, UnixNow());
    return s.Run() ? token : std::string();
}

std::optional<int64_t> DevStore::SdkTokenAccount(const std::string& token) {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT account FROM sdk_tokens WHERE token_hash = ?");
    s.Bind(1, Sha256Hex(token));
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return s.Int(0);
}

void DevStore::SetRecoveryCode(const std::string& email, const std::string& code, int64_t expires) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "INSERT INTO sdk_codes(email, code_hash, expires, tries) VALUES(?, ?, ?, 0) "
           "ON CONFLICT(email) DO UPDATE SET code_hash = excluded.code_hash, expires = excluded.expires, "
           "tries = 0");
    s.Bind(1, email).Bind(2, Sha256Hex(code)).Bind(3, expires).Run();
}

CodeCheck DevStore::CheckRecoveryCode(const std::string& email, const std::string& code, int64_t now) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT code_hash, expires FROM sdk_codes WHERE email = ?");
    s.Bind(1, email);
    if (s.Step() != SQLITE_ROW) return CodeCheck::None;
    const bool expired = s.Int(1) < now;
    const bool match = ConstantTimeEqual(s.Text(0), Sha256Hex(code));
    if (expired || match) {
        Stmt drop(db_, "DELETE FROM sdk_codes WHERE email = ?");
        drop.Bind(1, email).Run();
        return expired ? CodeCheck::Expired : CodeCheck::Ok;
    }
    Stmt count(db_, "UPDATE sdk_codes SET tries = tries + 1 WHERE email = ?");
    count.Bind(1, email).Run();
    Stmt drop(db_, "DELETE FROM sdk_codes WHERE email = ? AND tries >= 5");
    drop.Bind(1, email).Run();
    return CodeCheck::Wrong;
}

std::vector<SdkAccount> DevStore::Accounts(int limit) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, std::string(kAccountColumns) + "ORDER BY id DESC LIMIT ?");
    s.Bind(1, limit);
    std::vector<SdkAccount> out;
    while (s.Step() == SQLITE_ROW) out.push_back(ReadAccount(s));
    return out;
}

std::vector<UserRow> DevStore::Users(int limit) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT id, name, restart, (SELECT count(*) FROM saves WHERE saves.user = users.id), created "
           "FROM users ORDER BY id DESC LIMIT ?");
    s.Bind(1, limit);
    std::vector<UserRow> out;
    while (s.Step() == SQLITE_ROW)
        out.push_back(UserRow{s.Int(0), s.Text(1), s.Int(2) != 0, s.Int(3), s.Int(4)});
    return out;
}

std::vector<SaveRow> DevStore::Saves(int limit) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT user, key, length(value), stamp FROM saves ORDER BY stamp DESC LIMIT ?");
    s.Bind(1, limit);
    std::vector<SaveRow> out;
    while (s.Step() == SQLITE_ROW) out.push_back(SaveRow{s.Int(0), s.Text(1), s.Int(2), s.Int(3)});
    return out;
}

}  // namespace cove::devserver
