#include "platform/desktop/sqlite_prefs_store.h"

#include <sqlite3.h>

#include "base/console.h"

namespace cove {

namespace {
constexpr int kKindInt = 0;
constexpr int kKindText = 1;

// Finalizes on scope exit; resets and clears bindings for reuse.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
}  // namespace

struct SqlitePrefsStore::Statements {
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsertInt = nullptr;
    sqlite3_stmt* upsertText = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;

    ~Statements() {
        for (sqlite3_stmt* s : {select, upsertInt, upsertText, remove, removeAll}) sqlite3_finalize(s);
    }
};

SqlitePrefsStore::SqlitePrefsStore(const std::string& path)
    : path_(path), stmts_(std::make_unique<Statements>()) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        ReportError("open");
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);";
    auto prepare = [&](const char* sql, sqlite3_stmt** out) {
        return sqlite3_prepare_v2(db_, sql, -1, out, nullptr) == SQLITE_OK;
    };
    bool ok = sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) == SQLITE_OK &&
              prepare("SELECT kind, value FROM prefs WHERE key = ?1", &stmts_->select) &&
              prepare(
                  "INSERT INTO prefs (key, kind, value) VALUES (?1, 0, ?2) "
                  "ON CONFLICT(key) DO UPDATE SET kind = 0, value = excluded.value",
                  &stmts_->upsertInt) &&
              prepare(
                  "INSERT INTO prefs (key, kind, value) VALUES (?1, 1, ?2) "
                  "ON CONFLICT(key) DO UPDATE SET kind = 1, value = excluded.value",
                  &stmts_->upsertText) &&
              prepare("DELETE FROM prefs WHERE key = ?1", &stmts_->remove) &&
              prepare("DELETE FROM prefs", &stmts_->removeAll);
    if (!ok) {
        ReportError("prepare");
        stmts_ = std::make_unique<Statements>();
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

SqlitePrefsStore::~SqlitePrefsStore() {
    stmts_.reset();
    if (db_) sqlite3_close(db_);
}

void SqlitePrefsStore::ReportError(const char* action) const {
    Console::Error(std::string("Preferences store ") + path_ + ": cannot " + action + ": " +
                   (db_ ? sqlite3_errmsg(db_) : "no database"));
}

bool SqlitePrefsStore::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    StatementUse use{stmts_->select};
    BindText(use.stmt, 1, key);
    return sqlite3_step(use.stmt) == SQLITE_ROW;
}

int64_t SqlitePrefsStore::GetInt(std::string_view key, int64_t fallback) const {
    std::lock_guard lock(mutex_);
    if (!db_) return fallback;
    StatementUse use{stmts_->select};
    BindText(use.stmt, 1, key);
    if (sqlite3_step(use.stmt) != SQLITE_ROW || sqlite3_column_int(use.stmt, 0) != kKindInt) return fallback;
    return sqlite3_column_int64(use.stmt, 1);
}

std::string SqlitePrefsStore::GetString(std::string_view key, std::string_view fallback) const {
    std::lock_guard lock(mutex_);
    if (!db_) return std::string(fallback);
    StatementUse use{stmts_->select};
    BindText(use.stmt, 1, key);
    if (sqlite3_step(use.stmt) != SQLITE_ROW || sqlite3_column_int(use.stmt, 0) != kKindText)
        return std::string(fallback);
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(use.stmt, 1));
    int size = sqlite3_column_bytes(use.stmt, 1);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

bool SqlitePrefsStore::SetInt(std::string_view key, int64_t value) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    StatementUse use{stmts_->upsertInt};
    BindText(use.stmt, 1, key);
    sqlite3_bind_int64(use.stmt, 2, value);
    if (sqlite3_step(use.stmt) == SQLITE_DONE) return true;
    ReportError("store an integer");
    return false;
}

bool SqlitePrefsStore::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    StatementUse use{stmts_->upsertText};
    BindText(use.stmt, 1, key);
    BindText(use.stmt, 2, value);
    if (sqlite3_step(use.stmt) == SQLITE_DONE) return true;
    ReportError("store a text");
    return false;
}

bool SqlitePrefsStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    StatementUse use{stmts_->remove};
    BindText(use.stmt, 1, key);
    if (sqlite3_step(use.stmt) == SQLITE_DONE) return true;
    ReportError("delete a key");
    return false;
}

bool SqlitePrefsStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    StatementUse use{stmts_->removeAll};
    if (sqlite3_step(use.stmt) == SQLITE_DONE) return true;
    ReportError("delete all keys");
    return false;
}

}  // namespace cove
