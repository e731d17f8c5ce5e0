#include <gtest/gtest.h>

#include <string>

#include "core/multi_key_dictionary.h"

namespace cove {
namespace {

using Dictionary = MultiKeyDictionary<std::string, int, std::string>;

TEST(MultiKeyDictionary, IndexingCreatesAndKeepsAnEmptyInnerMap) {
    Dictionary dict;
    auto& inner = dict["bundle"];
    EXPECT_TRUE(inner.empty());
    EXPECT_EQ(1u, dict.size());
    inner[7] = "seven";
    EXPECT_EQ("seven", dict["bundle"][7]);
    EXPECT_EQ(&inner, &dict["bundle"]);
    EXPECT_EQ(1u, dict.size());
}

TEST(MultiKeyDictionary, LookupsThroughBothKeysCreateNothing) {
    Dictionary dict;
    dict["a"][1] = "one";
    dict["empty"];

    struct Case {
        std::string key1;
        int key2;
        bool found;
    };
    const Case cases[] = {{"a", 1, true}, {"a", 2, false}, {"empty", 1, false}, {"absent", 1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.found, dict.ContainsKey(c.key1, c.key2)) << c.key1 << "/" << c.key2;
        EXPECT_EQ(c.found, dict.TryGetValue(c.key1, c.key2) != nullptr);
    }
    EXPECT_EQ(2u, dict.size());
    EXPECT_FALSE(dict.contains("absent"));
    EXPECT_EQ(1u, dict["a"].size());
}

TEST(MultiKeyDictionary, ValuesFoundCanBeChangedInPlace) {
    Dictionary dict;
    dict["a"][1] = "one";
    if (auto* value = dict.TryGetValue("a", 1)) *value = "uno";
    EXPECT_EQ("uno", dict["a"][1]);
    const Dictionary& view = dict;
    EXPECT_EQ("uno", *view.TryGetValue("a", 1));
}

TEST(MultiKeyDictionary, OuterMapOperationsStayAvailable) {
    Dictionary dict{{"x", {{1, "a"}, {2, "b"}}}, {"y", {{3, "c"}}}};
    size_t values = 0;
    for (const auto& [key, inner] : dict) values += inner.size();
    EXPECT_EQ(3u, values);
    dict.erase("x");
    EXPECT_FALSE(dict.ContainsKey("x", 1));
    EXPECT_TRUE(dict.ContainsKey("y", 3));
    dict.clear();
    EXPECT_TRUE(dict.empty());
}

}  // namespace
}  // namespace cove
