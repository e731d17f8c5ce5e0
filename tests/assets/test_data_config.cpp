#include <gtest/gtest.h>

#include "assets/data_config.h"
#include "core/aes.h"
#include "tests/assets/asset_fixture.h"

namespace cove {
namespace {

using test::Logged;
using Lines = std::vector<std::string>;

constexpr const char* kItems = R"([
    {"id": 7, "name": "gold", "kind": "coin", "price": 1.5},
    {"id": "8", "name": "gem", "kind": "coin", "flag": true},
    {"id": 7, "name": "second seven"},
    {"id": "x", "name": "no kind"}
])";

// The sample table, loaded; its one duplicate id is the only line it logs.
DataConfig Loaded() {
    test::ConsoleCapture capture;
    DataConfig config("Config/item.bytes");
    EXPECT_TRUE(config.LoadJsonByStr(kItems));
    EXPECT_EQ((Lines{"表中存在重复的key:7"}), Logged(capture, ConsoleMessageType::Error));
    return config;
}

TEST(DataConfig, IndexesRowsByIdAndTheFirstOfAnIdWins) {
    DataConfig config = Loaded();
    EXPECT_EQ("item", config.GetFileName());
    EXPECT_EQ(4u, config.JdList().size());
    EXPECT_EQ(3u, config.IdList().size());
    EXPECT_EQ("gold", config.GetJsonDatByID(7)->Text("name"));
    EXPECT_EQ("gem", config.GetJsonDatByID(8)->Text("name"));  // the string "8"
    EXPECT_EQ("gold", config.GetJsonDatByStrID("7")->Text("name"));
    EXPECT_EQ(std::nullopt, config.GetJsonDatByStrID("9"));
    EXPECT_EQ("second seven", config.GetJsonDataByIndex(2)->Text("name"));
}

TEST(DataConfig, CellsCompareThroughTheirText) {
    DataConfig config = Loaded();
    auto gold = *config.GetJsonDatByID(7);
    EXPECT_EQ("7", gold.Text("id"));
    EXPECT_EQ("1.5", gold.Text("price"));
    EXPECT_EQ("True", config.GetJsonDatByID(8)->Text("flag"));
    EXPECT_EQ(std::nullopt, gold.Text("flag"));
    test::ConsoleCapture capture;
    EXPECT_EQ(gold, config.GetJsonDataByCoulmnFiled("price", "1.5"));
    EXPECT_EQ(config.GetJsonDatByID(8), config.GetJsonDataByCoulmnFiled("name", "gem"));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(DataConfig, LookupErrorsHaveTheirTexts) {
    DataConfig config = Loaded();
    struct Case {
        const char* what;
        std::function<std::optional<DataRow>()> lookup;
        const char* line;
    };
    const Case cases[] = {
        {"empty id", [&] { return config.GetJsonDatByStrID(""); }, "传入id为空"},
        {"index -1", [&] { return config.GetJsonDataByIndex(-1); }, "item表中，没有第-1项数据"},
        {"index past the end", [&] { return config.GetJsonDataByIndex(4); }, "item表中，没有第4项数据"},
        {"empty key", [&] { return config.GetJsonDataByCoulmnFiled("", "x"); }, "key or value is null"},
        {"empty value", [&] { return config.GetJsonDataByCoulmnFiled("name", ""); }, "key or value is null"},
        {"no row has the value", [&] { return config.GetJsonDataByCoulmnFiled("name", "silver"); },
         "itemtable not find key:namevalue:silver"},
        // The third row has no "kind": the search stops there.
        {"a row lacks the column", [&] { return config.GetJsonDataByCoulmnFiled("kind", "gem"); },
         "itemtable not find key:kind"},
    };
    for (const auto& c : cases) {
        test::ConsoleCapture capture;
        EXPECT_EQ(std::nullopt, c.lookup()) << c.what;
        EXPECT_EQ((Lines{c.line}), Logged(capture, ConsoleMessageType::Error)) << c.what;
    }
}

TEST(DataConfig, CorruptTablesFailWithTheirMessages) {
    const std::pair<std::string, const char*> cases[] = {
        {"not json", "excel to json error:"},
        {"{\"id\": 1}", "excel to json error:the table is not a JSON array"},
        {"[{\"id\": 1}, 5]", "excel to json error:row 1 is not an object"},
        {"[{\"id\": 1}, {\"name\": \"no id\"}]", "excel to json error:row 1 has no id"},
        {"[{\"id\": null}]", "excel to json error:row 0 has no id"},
        {"null", "###### LoadJsonByStr"},
        // Text after an embedded NUL would be dropped unseen.
        {std::string("[{\"id\": 1}]\0junk", 15),
         "excel to json error:the table holds a NUL character at offset 11"},
        {std::string("[{\"id\": 1}]\0[{\"id\": 2}]", 22), "excel to json error:the table holds a NUL"},
        // Nested far deeper than the stack could follow by recursion.
        {"[{\"id\": 1, \"x\": " + std::string(1 << 20, '['), "excel to json error:"},
    };
    for (const auto& [text, line] : cases) {
        test::ConsoleCapture capture;
        DataConfig config("Config/bad.bytes");
        EXPECT_FALSE(config.LoadJsonByStr(text)) << text;
        auto errors = Logged(capture, ConsoleMessageType::Error);
        ASSERT_EQ(1u, errors.size()) << text;
        EXPECT_TRUE(errors[0].starts_with(line)) << errors[0];
        EXPECT_TRUE(config.JdList().empty());
        EXPECT_TRUE(config.IdList().empty());
    }
    DataConfig empty("Config/empty.bytes");
    EXPECT_TRUE(empty.LoadJsonByStr("[]"));
    DataConfig padded("Config/padded.bytes");
    EXPECT_TRUE(padded.LoadJsonByStr(std::string("[]\0\0", 4))) << "trailing NULs carry no text";
    // An editor's byte-order mark in front is not part of the table.
    DataConfig marked("Config/marked.bytes");
    ASSERT_TRUE(marked.LoadJsonByStr("\xEF\xBB\xBF[{\"id\": 7, \"name\": \"seven\"}]"));
    EXPECT_EQ("seven", marked.GetJsonDatByID(7)->Text("name"));
}

// A table sealed under another config key decrypts to noise: the error says
// where to look, never what the key is.
TEST(DataConfig, AWrongConfigKeyGetsAHint) {
    test::ConsoleCapture quiet;
    test::AssetFixture f;
    f.AddHotConfig("Config/item.bytes", kItems);
    AES::Instance().SetEncryptKey("another-key-16by", false);
    test::ConsoleCapture capture;
    EXPECT_FALSE(DataConfig::CreateDataConfig("Config/item.bytes"));
    AES::Instance().SetEncryptKey(std::string(test::kConfigKey), false);
    auto errors = Logged(capture, ConsoleMessageType::Error);
    ASSERT_EQ(1u, errors.size());
    EXPECT_TRUE(errors[0].starts_with("excel to json error:")) << errors[0];
    EXPECT_NE(std::string::npos, errors[0].find("check the config key setting")) << errors[0];
    EXPECT_EQ(std::string::npos, errors[0].find(test::kConfigKey));
    EXPECT_EQ(std::string::npos, errors[0].find("another-key"));

    // Plain text that is simply broken JSON gets no such hint.
    capture.Clear();
    DataConfig broken("Config/broken.bytes");
    EXPECT_FALSE(broken.LoadJsonByStr("[{\"id\": 1},]"));
    EXPECT_EQ(std::string::npos, Logged(capture, ConsoleMessageType::Error)[0].find("config key"));
}

TEST(DataConfig, RowsOutliveTheirTable) {
    std::optional<DataRow> row;
    {
        DataConfig config = Loaded();
        row = config.GetJsonDatByID(8);
    }
    EXPECT_EQ("gem", row->Text("name"));
}

TEST(DataConfig, CreateLoadsThroughTheConfigLoader) {
    test::ConsoleCapture quiet;
    test::AssetFixture f;
    f.AddHotConfig("Config/item.bytes", kItems);
    f.AddBuiltin("Config/plain.txt", "[{\"id\": 1, \"v\": \"built-in\"}]");
    f.AddBuiltin("Config/blank.txt", "");
    test::ConsoleCapture capture;
    auto items = DataConfig::CreateDataConfig("Config/item.bytes");
    ASSERT_TRUE(items);
    EXPECT_EQ("gem", items->GetJsonDatByID(8)->Text("name"));
    auto plain = DataConfig::CreateDataConfig("Config/plain.bytes");
    ASSERT_TRUE(plain);
    EXPECT_EQ("built-in", plain->GetJsonDatByID(1)->Text("v"));
    EXPECT_EQ("plain", plain->GetFileName());

    EXPECT_FALSE(DataConfig::CreateDataConfig("Config/missing.bytes"));
    EXPECT_FALSE(DataConfig::CreateDataConfig("Config/blank.bytes"));
    capture.Clear();
    EXPECT_EQ(std::nullopt, DataConfig::LoadConfig(""));
    EXPECT_EQ((Lines{"###### LoadConfig"}), Logged(capture, ConsoleMessageType::Error));
}

// Ids are one key whatever form their text comes in: the integer 7 and the
// text "7" are one id, "07", "7.5" and "x" are ids of their own; close ids,
// far-apart ids and negative ids all index; the first row of an id wins.
TEST(DataConfig, IdsOfEveryShapeIndexByTheirText) {
    struct Case {
        const char* table;
        const char* id;         // looked up by text
        const char* name;       // the row found, or nullptr for none
        size_t duplicateLines;  // logged while loading
    };
    const Case cases[] = {
        {R"([{"id":7,"name":"a"},{"id":"7","name":"b"}])", "7", "a", 1},
        {R"([{"id":"7","name":"a"},{"id":7,"name":"b"}])", "7", "a", 1},
        {R"([{"id":7,"name":"a"},{"id":"07","name":"b"}])", "07", "b", 0},
        {R"([{"id":7.5,"name":"a"}])", "7.5", "a", 0},
        {R"([{"name":"a","id":-3}])", "-3", "a", 0},
        {R"([{"id":1,"name":"a"},{"id":9000000000000000000,"name":"b"}])", "9000000000000000000", "b", 0},
        {R"([{"id":1,"name":"a"},{"id":18446744073709551615,"name":"b"}])", "18446744073709551615", "b", 0},
        {R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])", "3", nullptr, 0},
        {R"([{"id":"x","name":"a"},{"id":"x","name":"b"}])", "x", "a", 1},
    };
    for (const Case& c : cases) {
        test::ConsoleCapture capture;
        DataConfig config("Config/t.bytes");
        ASSERT_TRUE(config.LoadJsonByStr(c.table)) << c.table;
        EXPECT_EQ(c.duplicateLines, Logged(capture, ConsoleMessageType::Error).size()) << c.table;
        auto row = config.GetJsonDatByStrID(c.id);
        if (!c.name) {
            EXPECT_EQ(std::nullopt, row) << c.table;
            continue;
        }
        ASSERT_TRUE(row) << c.table;
        EXPECT_EQ(c.name, row->Text("name")) << c.table;
        if (const std::string number = c.id; number == "7" || number == "-3") {
            EXPECT_EQ(row, config.GetJsonDatByID(std::stoll(number))) << c.table;
        }
        EXPECT_EQ(row, config.IdList().at(c.id)) << c.table;
    }
}

// Replaced lists are what lookups use from then on.
TEST(DataConfig, ReplacedListsAnswerTheLookups) {
    DataConfig config = Loaded();
    DataConfig other("Config/other.bytes");
    ASSERT_TRUE(other.LoadJsonByStr(R"([{"id":1,"name":"one"},{"id":2,"name":"two"}])"));
    config.SetIdList(other.IdList());
    EXPECT_EQ("one", config.GetJsonDatByID(1)->Text("name"));
    EXPECT_EQ(std::nullopt, config.GetJsonDatByID(7));
    config.SetJdList(other.JdList());
    EXPECT_EQ("two", config.GetJsonDataByIndex(1)->Text("name"));
    EXPECT_EQ(config.GetJsonDatByID(2), config.GetJsonDataByCoulmnFiled("name", "two"));
    test::ConsoleCapture capture;
    EXPECT_EQ(std::nullopt, config.GetJsonDataByIndex(2));
}

}  // namespace
}  // namespace cove
