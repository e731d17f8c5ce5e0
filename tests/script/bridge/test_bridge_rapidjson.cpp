// The "rapidjson" script library: round trips, null/object/array marks,
// encode options, failures as values, files.
#include "script/bridge/native_libs.h"
#include "tests/script/bridge/bridge_fixture.h"
#include "tests/support/test_support.h"

namespace cove {

class RapidJson : public test::BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        lua::RegisterNativeLibraries(*env);
        Eval("json = require('rapidjson')");
    }
    void Check(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (auto& [chunk, expected] : cases) EXPECT_EQ(Eval(chunk), expected) << chunk;
    }
};

TEST_F(RapidJson, TextRoundTripsThroughDecodeAndEncode) {
    // Keys sorted so that the expected text is stable.
    const char* texts[] = {
        R"({"a":1,"b":[true,false,null],"c":{"d":"x\"y\\z"}})",
        "[1,-2,3.5,1e300,\"\xC3\xA9\\n\"]",
        R"({"empty_array":[],"empty_object":{},"nested":[[],{}]})",
        R"([9007199254740993,-9223372036854775808])",
        "\"text\"", "123", "1.5", "true", "null",
    };
    for (const char* text : texts) {
        lua_pushstring(L(), text);
        lua_setglobal(L(), "text");
        EXPECT_EQ(Eval("return json.encode(json.decode(text), {sort_keys = true})"), text) << text;
    }
}

TEST_F(RapidJson, NullObjectAndArrayMarks) {
    Check({
        {"return json.decode('[null]')[1] == json.null, json.encode({json.null})", "true,[null]"},
        {"return json.encode(json.null), json.null() == json.null", "null,true"},
        {"return json.encode({}), json.encode({}, {empty_table_as_array = true})", "{},[]"},
        {"return json.encode(json.object()), json.encode(json.array())", "{},[]"},
        {"return json.encode(setmetatable({}, {__jsontype = 'array'}))", "[]"},
        {"local t = json.object({1, 2}) return json.encode(t)", "{}"},
        {"local t = json.array({x = 1}) return json.encode(t)", "[]"},
        {"return json.isobject(json.decode('{}')), json.isarray(json.decode('[]'))", "true,true"},
        {"return json.isobject(json.decode('[]')), json.isarray({}), json.isobject(5)", "false,false,false"},
        {"local t = setmetatable({}, {__index = {}}) json.array(t) return json.isarray(t), getmetatable(t).__index ~= nil",
         "true,true"},
        {"return json.encode({1, 2, x = 3})", "[1,2]"},
        {"return json.encode({x = 1, [2] = 3})", R"({"x":1})"},
        {"return math.type(json.decode('3')), math.type(json.decode('3.0'))", "integer,float"},
        {"return json.encode(123.0), json.encode(123)", "123.0,123"},
        {"return json.decode([[\"\\u00e9\\ud83d\\ude00\"]]) == '\xC3\xA9\xF0\x9F\x98\x80'", "true"},
    });
}

TEST_F(RapidJson, FailuresAreValuesAndMisuseRaises) {
    Check({
        {"return json.decode('{\"a\":')", "nil,Invalid value. (at 5)"},
        {"return json.decode('[1] x')", "nil,The document root must not be followed by other values. (at 4)"},
        {"return json.decode('')", "nil,The document is empty. (at 0)"},
        // Input nested deeper than the limit fails as a value before it can exhaust the stack.
        {"return json.decode(string.rep('[', 100000))", "nil,Terminate parsing due to Handler error. (at 1001)"},
        {"return json.encode({f = print})", "nil,value type : function"},
        {"return json.encode(0/0)", "nil,number is not finite"},
        {"local t = {} t.self = t return json.encode(t)", "nil,nested too depth"},
        {"return pcall(json.decode, {})", "false,bad argument #1 to 'decode' (string expected, got table)"},
        {"return pcall(json.encode, {}, 5)", "false,bad argument #2 (table expected, got number)"},
    });
}

TEST_F(RapidJson, PrettyOutputIndents) {
    EXPECT_EQ(Eval("return json.encode({a = {1}}, {pretty = true})"), "{\n    \"a\": [\n        1\n    ]\n}");
}

TEST_F(RapidJson, DumpAndLoadFiles) {
    test::TempDir dir;
    lua_pushstring(L(), (dir / "out.json").string().c_str());
    lua_setglobal(L(), "path");
    EXPECT_EQ(Eval("return json.dump({b = 2, a = {json.null}}, path, {sort_keys = true})"), "true");
    EXPECT_EQ(test::ReadFileBytes(dir / "out.json"), R"({"a":[null],"b":2})");
    EXPECT_EQ(Eval("local v = json.load(path) return v.b, v.a[1] == json.null"), "2,true");
    test::ConsoleCapture capture;
    EXPECT_EQ(Eval("return json.load(path .. '.missing') == nil"), "true");
}

}  // namespace cove
