#include "assets/data_config.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "assets/asset_manager.h"
#include "assets/detail/asset_log.h"
#include "base/format.h"
#include "files/file_utility.h"

namespace cove {
namespace {

constexpr const char* kKeyHint =
    "; the text is not JSON from its first character: a table encrypted under another key reads like this, "
    "check the config key setting";

// The offset of a NUL that has anything but NULs after it.
std::optional<size_t> EmbeddedNul(const std::string& text) {
    size_t nul = text.find('\0');
    if (nul == std::string::npos) return std::nullopt;
    if (text.find_first_not_of('\0', nul) == std::string::npos) return std::nullopt;
    return nul;
}

// A parse failure at the very start of text that does not begin like JSON:
// what a wrong config key turns a table into.
bool LooksUndecrypted(const std::string& text, size_t errorOffset) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || errorOffset > first) return false;
    return text[first] != '[' && text[first] != '{';
}

std::string NameOf(std::string_view filePath) {
    if (auto name = FileUtility::GetFileName(filePath)) return *name;
    std::string path(filePath);
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

constexpr uint32_t kNoRow = UINT32_MAX;

// The integer a canonical decimal text holds ("7", "-12"; not "07", "+7",
// "7.0" or anything past 64 bits): ids of that text and integer ids are one.
std::optional<int64_t> CanonicalInteger(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 19 || (digits[0] == '0' && (digits.size() > 1 || negative)))
        return std::nullopt;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value > (INT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// A row's "id" cell: the first member when the table was written that way,
// as spreadsheet exports are, else found by name.
const rapidjson::Value* IdCell(const rapidjson::Value& row) {
    auto first = row.MemberBegin();
    if (first != row.MemberEnd() && first->name.GetStringLength() == 2 &&
        std::memcmp(first->name.GetString(), "id", 2) == 0)
        return first->value.IsNull() ? nullptr : &first->value;
    auto it = row.FindMember("id");
    return it == row.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
}

// Each row's id, in row order: whether it is an integer (then filed by
// number) or something else (filed by its text), and the integer's value.
struct IdsSeen {
    enum Kind : uint8_t { kOther, kInteger };
    std::vector<uint8_t> kinds;
    std::vector<int64_t> numbers;
    int64_t low = INT64_MAX, high = INT64_MIN;
};

}  // namespace

// The parsed text (strings point into it), its rows and the id index: row
// positions by integer id, in a flat array when the ids are close together
// (a spreadsheet's running numbers) or else hashed, and by text for the rest.
struct DataConfig::Table {
    std::string text;
    rapidjson::Document doc;
    int64_t denseBase = 0;
    std::vector<uint32_t> dense;
    std::unordered_map<int64_t, uint32_t> numbers;
    std::unordered_map<std::string, uint32_t> texts;

    uint32_t Find(int64_t id) const {
        if (!dense.empty()) {
            const uint64_t at = static_cast<uint64_t>(id) - static_cast<uint64_t>(denseBase);
            return at < dense.size() ? dense[at] : kNoRow;
        }
        auto it = numbers.find(id);
        return it == numbers.end() ? kNoRow : it->second;
    }
    uint32_t Find(std::string_view id) const {
        if (auto number = CanonicalInteger(id)) return Find(*number);
        auto it = texts.find(std::string(id));
        return it == texts.end() ? kNoRow : it->second;
    }

    // Files the integer ids of the rows whose kind says so, in row order;
    // a repeated id goes to `duplicate` and keeps its first row.
    void IndexIntegers(const std::vector<uint8_t>& kinds, const std::vector<int64_t>& ids, int64_t low,
                       int64_t high, const std::function<void(const std::string&)>& duplicate) {
        if (low > high) return;
        const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
        const bool close = span < 2 * ids.size() + 64;
        if (close) {
            denseBase = low;
            dense.assign(span + 1, kNoRow);
        } else {
            numbers.reserve(ids.size());
        }
        for (uint32_t row = 0; row < ids.size(); ++row) {
            if (kinds[row] != IdsSeen::kInteger) continue;
            const int64_t id = ids[row];
            bool added;
            if (close) {
                uint32_t& slot = dense[static_cast<uint64_t>(id) - static_cast<uint64_t>(low)];
                added = slot == kNoRow;
                if (added) slot = row;
            } else {
                added = numbers.try_emplace(id, row).second;
            }
            if (!added) duplicate(std::to_string(id));
        }
    }
};

const rapidjson::Value* DataRow::Cell(std::string_view column) const {
    if (!value_ || !value_->IsObject()) return nullptr;
    auto it = value_->FindMember(rapidjson::Value(rapidjson::StringRef(column.data(), column.size())));
    if (it == value_->MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

std::optional<std::string> DataRow::Text(std::string_view column) const {
    const rapidjson::Value* cell = Cell(column);
    if (!cell) return std::nullopt;
    return CellText(*cell);
}

std::string DataRow::CellText(const rapidjson::Value& cell) {
    if (cell.IsString()) return std::string(cell.GetString(), cell.GetStringLength());
    if (cell.IsInt64()) return std::to_string(cell.GetInt64());
    if (cell.IsUint64()) return std::to_string(cell.GetUint64());
    if (cell.IsDouble()) return DoubleToString(cell.GetDouble());
    if (cell.IsBool()) return cell.GetBool() ? "True" : "False";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    cell.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

DataConfig::DataConfig(std::string_view filePath) : m_FileName(NameOf(filePath)) {}

std::optional<std::string> DataConfig::LoadConfig(const std::string& tFileName) {
    if (tFileName.empty()) {
        assets_log::Error("###### LoadConfig");
        return std::nullopt;
    }
    AssetManager* assets = AssetManager::Instance();
    if (!assets) return std::nullopt;
    std::string error;
    auto text = assets->LoadConfigSync(tFileName, &error);
    if (!error.empty()) assets_log::Error("###### LoadConfig: " + error);
    return text;
}

std::shared_ptr<DataConfig> DataConfig::CreateDataConfig(const std::string& filePath) {
    auto text = LoadConfig(filePath);
    if (!text || text->empty()) return nullptr;
    auto config = std::make_shared<DataConfig>(filePath);
    if (!config->LoadJsonByStr(std::move(*text))) return nullptr;
    return config;
}

bool DataConfig::LoadJsonByStr(std::string strText) {
    auto table = std::make_shared<Table>();
    table->text = std::move(strText);
    const std::optional<size_t> nulAt = EmbeddedNul(table->text);
    // A table saved by an editor may begin with a UTF-8 byte-order mark: skipped.
    const size_t start = table->text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // Iterative: a damaged table's nesting depth must not decide the depth of our stack.
    table->doc.ParseInsitu<rapidjson::kParseIterativeFlag>(table->text.data() + start);
    auto fail = [](const std::string& reason) {
        assets_log::Error("excel to json error:" + reason);
        return false;
    };
    if (table->doc.HasParseError()) {
        std::string reason =
            Format("{0} (at offset {1})", rapidjson::GetParseError_En(table->doc.GetParseError()),
                   start + table->doc.GetErrorOffset());
        if (LooksUndecrypted(table->text.substr(start), table->doc.GetErrorOffset())) reason += kKeyHint;
        return fail(reason);
    }
    // The parser ends at the first NUL: text after one would be dropped unseen.
    if (nulAt)
        return fail(Format("the table holds a NUL character at offset {0} with text after it", *nulAt));
    if (table->doc.IsNull()) {
        assets_log::Error("###### LoadJsonByStr");
        return false;
    }
    if (!table->doc.IsArray()) return fail("the table is not a JSON array");
    if (table->doc.Size() >= kNoRow) return fail("the table has too many rows");

    // One walk over the rows: integer ids are noted and filed afterwards (so
    // that close ids can go to a flat array), text ids at once. The walk asks
    // for rows a little ahead of it, which a large table has long left cache.
    auto duplicate = [](const std::string& key) { assets_log::Error("表中存在重复的key:" + key); };
    const rapidjson::SizeType rows = table->doc.Size();
    IdsSeen seen;
    seen.kinds.assign(rows, IdsSeen::kOther);
    seen.numbers.assign(rows, 0);
    constexpr rapidjson::SizeType kAhead = 8;
    const auto& doc = table->doc;
    for (rapidjson::SizeType i = 0; i < rows; ++i) {
        if (i + kAhead < rows && doc[i + kAhead].IsObject())
            __builtin_prefetch(doc[i + kAhead].MemberBegin().operator->());
        const rapidjson::Value& row = doc[i];
        if (!row.IsObject()) return fail(Format("row {0} is not an object", i));
        const rapidjson::Value* id = IdCell(row);
        if (!id) return fail(Format("row {0} has no id", i));
        std::optional<int64_t> number;
        std::string key;
        if (id->IsInt64()) {
            number = id->GetInt64();
        } else {
            key = DataRow::CellText(*id);
            number = CanonicalInteger(key);
        }
        if (number) {
            seen.kinds[i] = IdsSeen::kInteger;
            seen.numbers[i] = *number;
            seen.low = std::min(seen.low, *number);
            seen.high = std::max(seen.high, *number);
            continue;
        }
        auto [at, added] = table->texts.try_emplace(std::move(key), i);
        if (!added) duplicate(at->first);
    }
    table->IndexIntegers(seen.kinds, seen.numbers, seen.low, seen.high, duplicate);
    table_ = std::move(table);
    jdList_.reset();
    idList_.reset();
    rowsReplaced_ = indexReplaced_ = false;
    return true;
}

size_t DataConfig::RowCount() const {
    if (rowsReplaced_) return jdList_->size();
    return table_ ? table_->doc.Size() : 0;
}

DataRow DataConfig::RowAt(size_t position) const {
    if (rowsReplaced_) return (*jdList_)[position];
    const auto& value = table_->doc[static_cast<rapidjson::SizeType>(position)];
    return DataRow(std::shared_ptr<const rapidjson::Value>(table_, &value));
}

const DataConfig::RowList& DataConfig::JdList() const {
    if (!jdList_) {
        RowList rows;
        const size_t count = RowCount();
        rows.reserve(count);
        for (size_t i = 0; i < count; ++i) rows.push_back(RowAt(i));
        jdList_ = std::move(rows);
    }
    return *jdList_;
}

void DataConfig::SetJdList(RowList rows) {
    jdList_ = std::move(rows);
    rowsReplaced_ = true;
}

const DataConfig::RowIndex& DataConfig::IdList() const {
    if (!idList_) {
        RowIndex index;
        if (table_) {
            const auto& doc = table_->doc;
            for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
                std::string key = DataRow::CellText(*IdCell(doc[i]));
                if (table_->Find(std::string_view(key)) == i)
                    index.emplace(std::move(key),
                                  DataRow(std::shared_ptr<const rapidjson::Value>(table_, &doc[i])));
            }
        }
        idList_ = std::move(index);
    }
    return *idList_;
}

void DataConfig::SetIdList(RowIndex index) {
    idList_ = std::move(index);
    indexReplaced_ = true;
}

std::optional<DataRow> DataConfig::GetJsonDatByStrID(std::string_view id) const {
    if (id.empty()) {
        assets_log::Error("传入id为空");
        return std::nullopt;
    }
    if (indexReplaced_) {
        auto it = idList_->find(std::string(id));
        if (it == idList_->end()) return std::nullopt;
        return it->second;
    }
    if (!table_) return std::nullopt;
    const uint32_t row = table_->Find(id);
    if (row == kNoRow) return std::nullopt;
    return DataRow(std::shared_ptr<const rapidjson::Value>(table_, &table_->doc[row]));
}

std::optional<DataRow> DataConfig::GetJsonDatByID(int64_t id) const {
    if (indexReplaced_ || !table_) return GetJsonDatByStrID(std::to_string(id));
    const uint32_t row = table_->Find(id);
    if (row == kNoRow) return std::nullopt;
    return DataRow(std::shared_ptr<const rapidjson::Value>(table_, &table_->doc[row]));
}

std::optional<DataRow> DataConfig::GetJsonDataByIndex(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(RowCount())) {
        assets_log::Error(Format("{0}表中，没有第{1}项数据", m_FileName, index));
        return std::nullopt;
    }
    return RowAt(static_cast<size_t>(index));
}

std::optional<DataRow> DataConfig::GetJsonDataByCoulmnFiled(std::string_view key,
                                                            std::string_view value) const {
    if (key.empty() || value.empty()) {
        assets_log::Error("key or value is null");
        return std::nullopt;
    }
    const size_t count = RowCount();
    for (size_t i = 0; i < count; ++i) {
        DataRow row = RowAt(i);
        const rapidjson::Value* cell = row.Cell(key);
        if (!cell) {
            assets_log::Error(m_FileName + "table not find key:" + std::string(key));
            return std::nullopt;
        }
        if (DataRow::CellText(*cell) == value) return row;
    }
    assets_log::Error(m_FileName + "table not find key:" + std::string(key) + "value:" + std::string(value));
    return std::nullopt;
}

}  // namespace cove
