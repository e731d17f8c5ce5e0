#pragma once
// The in-memory form of one configuration table: a JSON array of row
// objects, each with an "id". Rows are indexed by the text of their "id"
// cell (a JSON string unchanged, a number in decimal); cells compare through
// their text form. Failures are logged and come back as none or false.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

namespace cove {

// One row of a table. It keeps the table's parsed text alive, so rows stay
// valid after their table is gone or its lists are replaced.
class DataRow {
public:
    DataRow() = default;
    explicit DataRow(std::shared_ptr<const rapidjson::Value> value) : value_(std::move(value)) {}

    const rapidjson::Value& Value() const { return *value_; }
    // The cell, or nullptr when the row has none (a JSON null counts as none).
    const rapidjson::Value* Cell(std::string_view column) const;
    bool Has(std::string_view column) const { return Cell(column) != nullptr; }
    // The cell's text form; none when the row has no such cell.
    std::optional<std::string> Text(std::string_view column) const;

    // A string unchanged, an integer in decimal, another number in its
    // shortest round-trip form, a bool "True"/"False", anything else as JSON.
    static std::string CellText(const rapidjson::Value& cell);

    friend bool operator==(const DataRow& a, const DataRow& b) { return a.value_ == b.value_; }

private:
    std::shared_ptr<const rapidjson::Value> value_;
};

class DataConfig {
public:
    using RowList = std::vector<DataRow>;
    using RowIndex = std::unordered_map<std::string, DataRow>;

    // `filePath` names the table in messages (its file name without folder
    // and extension).
    explicit DataConfig(std::string_view filePath);

    // Loads and indexes a table; none when its text is missing or empty or
    // indexing fails.
    static std::shared_ptr<DataConfig> CreateDataConfig(const std::string& filePath);
    // The table's text through the asset manager's config loader.
    static std::optional<std::string> LoadConfig(const std::string& tFileName);

    // Parses and indexes; false (logged) for text that is not an array of
    // rows with an "id" each. Earlier rows win over later ones of the same id.
    bool LoadJsonByStr(std::string strText);

    std::optional<DataRow> GetJsonDatByStrID(std::string_view id) const;
    std::optional<DataRow> GetJsonDatByID(int64_t id) const;
    std::optional<DataRow> GetJsonDataByIndex(int64_t index) const;
    // The first row whose `key` cell has the text `value`.
    std::optional<DataRow> GetJsonDataByCoulmnFiled(std::string_view key, std::string_view value) const;
    const std::string& GetFileName() const { return m_FileName; }

    // The rows in file order and the first row of each id. Both are made
    // from the parsed table when first asked for (lookups do not need them);
    // once replaced, lookups use the replacement.
    const RowList& JdList() const;
    void SetJdList(RowList rows);
    const RowIndex& IdList() const;
    void SetIdList(RowIndex index);

private:
    struct Table;

    size_t RowCount() const;
    DataRow RowAt(size_t position) const;

    std::string m_FileName;
    std::shared_ptr<const Table> table_;
    mutable std::optional<RowList> jdList_;
    mutable std::optional<RowIndex> idList_;
    bool rowsReplaced_ = false;
    bool indexReplaced_ = false;
};

}  // namespace cove
