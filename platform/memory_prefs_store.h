#pragma once
// A preferences store in memory (tests, and the null object).
#include <map>
#include <string>
#include <variant>

#include "platform/prefs_store.h"

namespace cove {

class MemoryPrefsStore : public PrefsStore {
public:
    bool HasKey(std::string_view key) const override;
    int64_t GetInt(std::string_view key, int64_t fallback = 0) const override;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
    bool SetInt(std::string_view key, int64_t value) override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;

private:
    std::map<std::string, std::variant<int64_t, std::string>, std::less<>> values_;
};

}  // namespace cove
