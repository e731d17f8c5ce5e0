// The "rapidjson" script library: round trips, null/object/array marks,
// encode options, failures as values, files.
#include "bridge/native_libs.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/test_support.h"

namespace cove {

// Gives each test the library as the global `json`. State that has to last from one Eval to the
// next is kept in globals.
class RapidJson : public test::BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        lua::RegisterNativeLibraries(*env);
        Eval("json = require('rapidjson')");
    }
    // Runs the chunks in order in one Lua state and compares results as text, with several return
    // values joined by commas, as in "true,[null]". The chunk is printed on a mismatch because all
    // cases share one EXPECT.
    void Check(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (auto& [chunk, expected] : cases) EXPECT_EQ(Eval(chunk), expected) << chunk;
    }
};

// 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so its survival
// shows that integers are not read through one. The empty array and empty object show that a
// decoded table remembers which of the two it was.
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
        // Passed as a global and not pasted into the chunk, so its quotes and backslashes need no
        // Lua escaping.
        lua_pushstring(L(), text);
        lua_setglobal(L(), "text");
        EXPECT_EQ(Eval("return json.encode(json.decode(text), {sort_keys = true})"), text) << text;
    }
}

TEST_F(RapidJson, NullObjectAndArrayMarks) {
    // A mark decides the form before the keys do: json.object({1, 2}) writes {} and json.array({x
    // = 1}) writes [], dropping keys that do not fit. Unmarked, {1, 2, x = 3} is an array and
    // loses x, while {x = 1, [2] = 3} has no element 1, so it is an object and loses the 2. An
    // integral float is written as an integer only if it fits 64 signed bits: -2^63 does, 2^63
    // does not.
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
        // Integral floats encode as integers; others keep their fraction.
        {"return json.encode(1990.0), json.encode(123), json.encode(-0.0), json.encode(2.5)", "1990,123,0,2.5"},
        {"return json.encode({1.0, 2^53, 2^63, -2^63})", "[1,9007199254740992,9223372036854776000.0,-9223372036854775808]"},
        {"return json.decode([[\"\\u00e9\\ud83d\\ude00\"]]) == '\xC3\xA9\xF0\x9F\x98\x80'", "true"},
    });
}

TEST_F(RapidJson, FailuresAreValuesAndMisuseRaises) {
    // Positions are zero-based offsets: '{"a":' has five bytes, so the missing value is at 5. Of
    // the 100000 brackets, the first 1000 are accepted and the one at offset 1000 is refused.
    Check({
        {"return json.decode('{\"a\":')", "nil,Invalid value. (at 5)"},
        {"return json.decode('[1] x')", "nil,The document root must not be followed by other values. (at 4)"},
        {"return json.decode('')", "nil,The document is empty. (at 0)"},
        // Input nested deeper than the limit fails as a value (at the bracket
        // past it), and the parse itself never recurses.
        {"return json.decode(string.rep('[', 100000))", "nil,Terminate parsing due to Handler error. (at 1000)"},
        {"return pcall(json.decode, {})", "false,bad argument #1 to 'decode' (string expected, got table)"},
    });
}

// Values JSON cannot hold raise (in encode and dump alike), and option
// errors name the function and the argument.
TEST_F(RapidJson, UnencodableValuesAndBadOptionsRaise) {
    // select(2, ...) drops pcall's false, and the patterns ending in `$` check only how a message
    // ends. The table that holds itself has no bottom, so the depth limit is what stops encode.
    Check({
        {"return select(2, pcall(json.encode, {f = print})):match('value type : function$')", "value type : function"},
        {"return select(2, pcall(json.encode, 0/0)):match('number is not finite$')", "number is not finite"},
        {"local t = {} t.self = t return select(2, pcall(json.encode, t)):match('nested too depth$')",
         "nested too depth"},
        {"return select(2, pcall(json.dump, {print}, 'x.json')):match('value type : function$')",
         "value type : function"},
        {"return select(2, pcall(json.encode, {}, 5))", "bad argument #2 to 'encode' (table expected, got number)"},
        {"return select(2, pcall(json.dump, {}, 'x.json', 5))", "bad argument #3 to 'dump' (table expected, got number)"},
        {"return select(2, pcall(json.encode, {}, {max_depth = 'deep'}))",
         "bad argument #2 to 'encode' (max_depth must be a positive integer)"},
    });
}

TEST_F(RapidJson, MaxDepthLimitsTheNestingOfTables) {
    // Tables count and scalars do not: {{{}}} is three tables deep, so a limit of 3 passes it and
    // 2 raises.
    Check({
        {"return json.encode({{{}}}, {max_depth = 3})", "[[{}]]"},
        {"return select(2, pcall(json.encode, {{{}}}, {max_depth = 2})):match('nested too depth$')", "nested too depth"},
        {"return json.encode(5, {max_depth = 1}), json.encode({}, {max_depth = 1})", "5,{}"},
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
    // A missing file gives nil and does not raise. The capture is set up first to take console
    // output from the attempt.
    EXPECT_EQ(Eval("return json.load(path .. '.missing') == nil"), "true");

    // An editor's byte-order mark before the text is skipped.
    test::WriteFileBytes(dir / "bom.json", "\xEF\xBB\xBF{\"a\": [1, 2]}");
    lua_pushstring(L(), (dir / "bom.json").string().c_str());
    lua_setglobal(L(), "bom");
    EXPECT_EQ(Eval("local v = json.load(bom) return v.a[2]"), "2");
}

}  // namespace cove
