#include "core/kv_text_tool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace cove {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Entries(const KVTextTool& kv) {
    Pairs out;
    for (const auto& e : kv.GetDict()) out.emplace_back(e.key, e.value);
    return out;
}

KVTextTool Filled(const Pairs& pairs) {
    KVTextTool kv;
    for (const auto& [k, v] : pairs) kv.UpdateKV(k, v);
    return kv;
}

struct ParseCase {
    const char* label;
    std::string text;
    Pairs expected;
    std::vector<std::string> errors;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.label;
}

class KVTextToolParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KVTextToolParse, GivesTheTableAndReportsBadLines) {
    const ParseCase& c = GetParam();
    test::ConsoleCapture console;
    KVTextTool kv;
    EXPECT_TRUE(kv.ReadKVByText(c.text));
    EXPECT_EQ(c.expected, Entries(kv));
    EXPECT_EQ(c.errors, console.Messages(ConsoleMessageType::Error));
    EXPECT_EQ(c.errors.size(), console.Messages().size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KVTextToolParse,
    ::testing::Values(ParseCase{"mixed_line_ends_and_second_equals",
                                "a=1\r\nb = 2\n\nc=3=4",
                                {{"a", "1"}, {"b", "2"}, {"c", "3"}},
                                {}},
                      ParseCase{"line_without_equals_and_empty_key",
                                "x\n=5",
                                {{"", "5"}},
                                {"###### KVTextData Err KV in line : 0 str : x"}},
                      ParseCase{"duplicate_keeps_first",
                                "k=1\nk=2",
                                {{"k", "1"}},
                                {"###### KVTextData Same KV in line : 1 str : k=2"}},
                      ParseCase{"duplicate_after_trimming",
                                "k=1\n  k  =2",
                                {{"k", "1"}},
                                {"###### KVTextData Same KV in line : 1 str :   k  =2"}},
                      ParseCase{"blank_line_is_bad",
                                "a=1\n   \nb=2",
                                {{"a", "1"}, {"b", "2"}},
                                {"###### KVTextData Err KV in line : 1 str :    "}},
                      ParseCase{"empty_lines_still_count",
                                "\n\nbad\r\nok=1",
                                {{"ok", "1"}},
                                {"###### KVTextData Err KV in line : 2 str : bad"}},
                      ParseCase{"lone_cr_is_not_a_break", "a=1\rb=2", {{"a", "1\rb"}}, {}},
                      ParseCase{"cr_before_crlf_is_trimmed", "a=1\r\r\nb=2\r", {{"a", "1"}, {"b", "2"}}, {}},
                      ParseCase{"empty_value_and_bare_equals", "k=\n=", {{"k", ""}, {"", ""}}, {}},
                      ParseCase{"unicode_white_space_is_trimmed",
                                "\xC2\xA0key\xE3\x80\x80 = \xE2\x80\x83v\t\n",
                                {{"key", "v"}},
                                {}},
                      ParseCase{"inner_space_kept", "my key = a b ", {{"my key", "a b"}}, {}},
                      ParseCase{"non_ascii_text_kept", "名字 = 值", {{"名字", "值"}}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(KVTextTool, ReadClearsTheTableAndRejectsAnEmptyText) {
    KVTextTool kv("a=1");
    EXPECT_FALSE(kv.ReadKVByText(""));
    EXPECT_TRUE(kv.GetDict().empty());
    test::ConsoleCapture console;
    EXPECT_TRUE(kv.ReadKVByText("only bad"));
    EXPECT_TRUE(kv.GetDict().empty());
    EXPECT_TRUE(kv.ReadKVByText("b=2"));
    EXPECT_EQ((Pairs{{"b", "2"}}), Entries(kv));
}

TEST(KVTextTool, KeepsInsertionOrderThroughUpdatesAndRemovals) {
    KVTextTool kv("a=1\nb=2\nc=3");
    kv.UpdateKV("a", "10");
    EXPECT_TRUE(kv.Remove("b"));
    EXPECT_FALSE(kv.Remove("b"));
    kv.UpdateKV("b", "20");
    EXPECT_TRUE(kv.AddKV("d", "4"));
    EXPECT_EQ((Pairs{{"a", "10"}, {"c", "3"}, {"b", "20"}, {"d", "4"}}), Entries(kv));
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b", "d"}), kv.GetKeyListNew());
    EXPECT_EQ((std::vector<std::string>{"10", "3", "20", "4"}), kv.GetValueListNew());
}

TEST(KVTextTool, AddOfAnExistingKeyKeepsTheValueAndReportsIt) {
    KVTextTool kv("k=1");
    test::ConsoleCapture console;
    EXPECT_FALSE(kv.AddKV("k", "2"));
    EXPECT_EQ("1", kv.GetValue("k"));
    ASSERT_EQ(1u, console.Messages(ConsoleMessageType::Error).size());
    const std::string line = console.Messages(ConsoleMessageType::Error)[0];
    EXPECT_EQ(0u, line.rfind("###### KVTextTool addKV err: ", 0));
    EXPECT_NE(std::string::npos, line.find(" k : k v : 2"));
}

TEST(KVTextTool, LookupsAreExactAndAbsentKeysReadEmpty) {
    KVTextTool kv("Path/A.txt = abc\nempty =");
    EXPECT_EQ("abc", kv.GetValue("Path/A.txt"));
    EXPECT_EQ("", kv.GetValue("path/a.txt"));
    EXPECT_TRUE(kv.HasKey("empty"));
    EXPECT_FALSE(kv.HasKey("Path/A.txt "));
    EXPECT_TRUE(kv.HasValue("abc"));
    EXPECT_TRUE(kv.HasValue(""));
    EXPECT_FALSE(kv.HasValue("ab"));
}

TEST(KVTextTool, ListsAppendAndIgnoreANullList) {
    KVTextTool kv("a=1\nb=2");
    std::vector<std::string> list{"x"};
    kv.GetKeys(&list);
    kv.GetValues(&list);
    EXPECT_EQ((std::vector<std::string>{"x", "a", "b", "1", "2"}), list);
    kv.GetKeys(nullptr);
    kv.GetValues(nullptr);
}

TEST(KVTextTool, ReadIntTable) {
    KVTextTool kv;
    const std::vector<std::pair<std::string, int>> cases = {
        {"12 ", 12},
        {"-1", -1},
        {"abc", 0},
        {"+7", 7},
        {" \t42", 42},
        {"", -1},
        {"1.5", 0},
        {"12a", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", INT32_MIN},
        {"99999999999999999999", 0},
        {"- 3", 0},
        {"--3", 0},
    };
    for (const auto& [value, expected] : cases) {
        kv.UpdateKV("n", value);
        EXPECT_EQ(expected, kv.ReadInt("n")) << "value \"" << value << "\"";
    }
    EXPECT_EQ(-1, kv.ReadInt("absent"));
}

TEST(KVTextTool, CompareTable) {
    EXPECT_EQ(-2, KVTextTool::Compare("", "a"));
    EXPECT_EQ(-2, KVTextTool::Compare("a", ""));
    EXPECT_EQ(-2, KVTextTool::Compare("", ""));
    EXPECT_EQ(0, KVTextTool::Compare("abc", "abc"));
    EXPECT_EQ(-1, KVTextTool::Compare("abc", "ABC"));
    EXPECT_EQ(3, KVTextTool::indexOfChar("{0}{1}{", '{'));
    EXPECT_EQ(0, KVTextTool::indexOfChar("", '{'));
}

struct DiffCase {
    const char* label;
    Pairs mine;
    Pairs theirs;
    std::optional<Pairs> expected;
};

void PrintTo(const DiffCase& c, std::ostream* os) {
    *os << c.label;
}

class KVTextToolDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(KVTextToolDiff, ListsEntriesWithTheComparedValue) {
    const DiffCase& c = GetParam();
    KVTextTool mine = Filled(c.mine), theirs = Filled(c.theirs);
    auto diff = mine.GetDiffValueList(theirs);
    ASSERT_EQ(c.expected.has_value(), diff.has_value());
    if (diff) {
        EXPECT_EQ(*c.expected, *diff);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KVTextToolDiff,
    ::testing::Values(
        DiffCase{"changed_and_added",
                 {{"a", "1"}, {"b", "2"}},
                 {{"a", "1"}, {"b", "3"}, {"c", "4"}},
                 Pairs{{"b", "3"}, {"c", "4"}}},
        DiffCase{"removed_comes_back_empty", {{"a", "1"}, {"b", "2"}}, {{"a", "1"}}, Pairs{{"b", ""}}},
        DiffCase{"identical_gives_none", {{"a", "1"}, {"b", "2"}}, {{"b", "2"}, {"a", "1"}}, std::nullopt},
        DiffCase{"both_empty_gives_none", {}, {}, std::nullopt},
        DiffCase{"empty_on_both_sides_counts", {{"e", ""}}, {{"e", ""}}, Pairs{{"e", ""}}},
        DiffCase{"empty_only_there", {{"e", "1"}}, {{"e", ""}}, Pairs{{"e", ""}}},
        DiffCase{"own_order_then_theirs",
                 {{"z", "1"}, {"y", "1"}},
                 {{"x", "9"}, {"y", "2"}, {"w", "8"}},
                 Pairs{{"z", ""}, {"y", "2"}, {"x", "9"}, {"w", "8"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(KVTextTool, DiffAgainstNoTableIsNone) {
    KVTextTool kv("a=1");
    EXPECT_FALSE(kv.GetDiffValueList(nullptr).has_value());
}

TEST(KVTextTool, PrettyTextSortsOnlyWhenAsked) {
    KVTextTool kv;
    EXPECT_EQ("", kv.GetPrettyText(true));
    kv.UpdateKV("b", "2");
    kv.UpdateKV("a", "1");
    EXPECT_EQ("a = 1\nb = 2\n", kv.GetPrettyText(true));
    EXPECT_EQ("b = 2\na = 1\n", kv.GetPrettyText(false));
}

TEST(KVTextTool, WrittenFormReadsBackToTheSameTable) {
    KVTextTool kv = Filled(
        {{"res/ui/a.bundle", "0cc175b9c0f1b6a831c399e269772661"}, {"", "x"}, {"k", ""}, {"名", "值 v"}});
    KVTextTool back(kv.GetPrettyText(false));
    EXPECT_EQ(Entries(kv), Entries(back));
    kv.UpdateKV("eq", "a=b");
    EXPECT_EQ("a", KVTextTool(kv.GetPrettyText(true)).GetValue("eq"));
}

TEST(KVTextTool, GetFormatsTheValueOrTheKey) {
    KVTextTool kv("greet = hello {0} and {1}\nplain =");
    test::ConsoleCapture console;
    EXPECT_EQ("hello x", kv.Get("hello {0}", {"x"}));
    EXPECT_EQ("hello a and 2", kv.Get(" greet ", {"a", 2}));
    EXPECT_EQ("plain", kv.Get("plain", {}));
    EXPECT_EQ("", kv.Get("", {}));
    std::vector<FormatArg> runtimeArgs{"p", "q"};
    EXPECT_EQ("hello p and q", kv.Get("greet", runtimeArgs));
    EXPECT_TRUE(console.Messages().empty());
}

TEST(KVTextTool, GetWithTheWrongArgumentCountReportsAndKeepsTheFormat) {
    KVTextTool kv;
    test::ConsoleCapture console;
    EXPECT_EQ("a {0} {1}", kv.Get("a {0} {1}", {"x"}));
    EXPECT_EQ((std::vector<std::string>{"多语言参数不匹配 key=a {0} {1}"}),
              console.Messages(ConsoleMessageType::Error));
}

// Views handed out by the table point into its own storage; feeding them
// back in must copy them before that storage moves.
TEST(KVTextToolTable, AcceptsViewsOfItsOwnTexts) {
    KVTextTool kv;
    kv.UpdateKV("short", "v");
    kv.UpdateKV("long", std::string(200, 'L'));
    auto& dict = kv.GetDict();
    dict.Set("short", *dict.Find("long"));
    EXPECT_EQ(std::string(200, 'L'), kv.GetValue("short"));
    dict.Set("long", dict.Find("long")->substr(100));
    EXPECT_EQ(std::string(100, 'L'), kv.GetValue("long"));
    for (int i = 0; i < 50; ++i) {
        const Pairs before = Entries(kv);
        dict.Set("copy" + std::to_string(i), dict.begin()->value);
        EXPECT_TRUE(dict.Insert(before[0].first + "x" + std::to_string(i), dict.begin()->key));
        EXPECT_EQ(before[0].second, kv.GetValue("copy" + std::to_string(i)));
        EXPECT_EQ(before[0].first, kv.GetValue(before[0].first + "x" + std::to_string(i)));
    }
}

// The table's hashed index against a plain list, over many inserts, updates
// and removals: catches lost entries after probe-run shifts and rebuilds.
TEST(KVTextToolTable, MatchesAPlainListUnderRandomEdits) {
    std::mt19937 rng(12345);
    KVTextTool kv;
    Pairs model;
    auto find = [&](const std::string& k) {
        return std::find_if(model.begin(), model.end(), [&](const auto& p) { return p.first == k; });
    };
    for (int step = 0; step < 20000; ++step) {
        std::string key = "k" + std::to_string(rng() % 300);
        std::string value(rng() % 40, static_cast<char>('a' + step % 26));  // lengths vary: values move
        switch (rng() % 4) {
            case 0:
            case 1:
                kv.UpdateKV(key, value);
                if (auto it = find(key); it != model.end())
                    it->second = value;
                else
                    model.emplace_back(key, value);
                break;
            case 2:
                EXPECT_EQ(find(key) != model.end(), kv.Remove(key));
                if (auto it = find(key); it != model.end()) model.erase(it);
                break;
            default:
                EXPECT_EQ(find(key) != model.end(), kv.HasKey(key));
        }
        if (step % 997 == 0) {
            KVTextTool copy = kv;
            ASSERT_EQ(model, Entries(copy)) << "at step " << step;
            for (const auto& [k, v] : model) ASSERT_EQ(v, copy.GetValue(k));
        }
    }
    EXPECT_EQ(model, Entries(kv));
    EXPECT_EQ(model.size(), kv.GetDict().size());
}

}  // namespace
}  // namespace cove
