#pragma once
// The preferences store on SQLite: one table of (key, kind, value), every
// set committed before it returns (synchronous=FULL), prepared statements
// only.
#include <memory>
#include <mutex>
#include <string>

#include "platform/prefs_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace cove {

class SqlitePrefsStore : public PrefsStore {
public:
    // Opens (creating) the database file; check IsOpen().
    explicit SqlitePrefsStore(const std::string& path);
    ~SqlitePrefsStore() override;
    SqlitePrefsStore(const SqlitePrefsStore&) = delete;
    SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

    bool IsOpen() const { return db_ != nullptr; }

    bool HasKey(std::string_view key) const override;
    int64_t GetInt(std::string_view key, int64_t fallback = 0) const override;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
    bool SetInt(std::string_view key, int64_t value) override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;

private:
    struct Statements;
    void ReportError(const char* action) const;

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> stmts_;
    mutable std::mutex mutex_;
};

}  // namespace cove
