#include "assets/data_config.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "assets/asset_manager.h"
#include "assets/detail/asset_log.h"
#include "base/format.h"
#include "files/file_utility.h"

namespace cove {
namespace {

// The parsed text and the buffer its strings point into (parsed in place).
struct ParsedTable {
    std::string text;
    rapidjson::Document doc;
};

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

}  // namespace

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
    auto table = std::make_shared<ParsedTable>();
    table->text = std::move(strText);
    const std::optional<size_t> nulAt = EmbeddedNul(table->text);
    // Iterative: a damaged table's nesting depth must not decide the depth of our stack.
    table->doc.ParseInsitu<rapidjson::kParseIterativeFlag>(table->text.data());
    auto fail = [](const std::string& reason) {
        assets_log::Error("excel to json error:" + reason);
        return false;
    };
    if (table->doc.HasParseError()) {
        std::string reason =
            Format("{0} (at offset {1})", rapidjson::GetParseError_En(table->doc.GetParseError()),
                   table->doc.GetErrorOffset());
        if (LooksUndecrypted(table->text, table->doc.GetErrorOffset())) reason += kKeyHint;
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

    RowList rows;
    RowIndex index;
    rows.reserve(table->doc.Size());
    index.reserve(table->doc.Size());
    std::shared_ptr<const ParsedTable> owner = table;
    for (rapidjson::SizeType i = 0; i < table->doc.Size(); ++i) {
        const rapidjson::Value& value = table->doc[i];
        if (!value.IsObject()) return fail(Format("row {0} is not an object", i));
        DataRow row(std::shared_ptr<const rapidjson::Value>(owner, &value));
        const rapidjson::Value* id = row.Cell("id");
        if (!id) return fail(Format("row {0} has no id", i));
        std::string key = DataRow::CellText(*id);
        rows.push_back(row);
        if (index.contains(key)) {
            assets_log::Error("表中存在重复的key:" + key);
            continue;
        }
        index.emplace(std::move(key), std::move(row));
    }
    jdList_ = std::move(rows);
    idList_ = std::move(index);
    return true;
}

std::optional<DataRow> DataConfig::GetJsonDatByStrID(std::string_view id) const {
    if (id.empty()) {
        assets_log::Error("传入id为空");
        return std::nullopt;
    }
    auto it = idList_.find(std::string(id));
    if (it == idList_.end()) return std::nullopt;
    return it->second;
}

std::optional<DataRow> DataConfig::GetJsonDatByID(int64_t id) const {
    return GetJsonDatByStrID(std::to_string(id));
}

std::optional<DataRow> DataConfig::GetJsonDataByIndex(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(jdList_.size())) {
        assets_log::Error(Format("{0}表中，没有第{1}项数据", m_FileName, index));
        return std::nullopt;
    }
    return jdList_[static_cast<size_t>(index)];
}

std::optional<DataRow> DataConfig::GetJsonDataByCoulmnFiled(std::string_view key,
                                                            std::string_view value) const {
    if (key.empty() || value.empty()) {
        assets_log::Error("key or value is null");
        return std::nullopt;
    }
    for (const auto& row : jdList_) {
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
