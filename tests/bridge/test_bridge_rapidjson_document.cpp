// rapidjson.Document (construction, parse, get/set by JSON Pointer,
// stringify, files) and rapidjson.SchemaDocument / SchemaValidator, with
// their errors and hostile input.
#include "bridge/native_libs.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/test_support.h"

namespace cove {

class RapidJsonDocument : public test::BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        lua::RegisterNativeLibraries(*env);
        Eval("json = require('rapidjson')");
    }
    // The chunks run in order in one Lua state, so a case may rely on a global or a file that an
    // earlier one left.
    void Check(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (auto& [chunk, expected] : cases) EXPECT_EQ(Eval(chunk), expected) << chunk;
    }
    // Passes the length along, so invalid UTF-8 or a NUL reaches Lua unchanged, and paths need no
    // escaping as they would inside a chunk.
    void SetGlobal(const char* name, const std::string& value) {
        lua_pushlstring(L(), value.data(), value.size());
        lua_setglobal(L(), name);
    }
};

TEST_F(RapidJsonDocument, ConstructsFromNothingTextOrTable) {
    // An empty pointer names the root, which is null when nothing was given. Pointer indexes count
    // from 0, unlike Lua's own, so '/a/1' in [1,2] is 2. Text that does not parse raises here,
    // whereas parse() returns its message as a value.
    Check({
        {"return json.Document():get('') == json.null", "true"},
        {"return json.Document('{\"a\":[1,2]}'):get('/a/1')", "2"},
        {"return json.Document({a = {b = 'x'}}):get('/a/b')", "x"},
        {"return json.Document({1, 2}):stringify()", "[1,2]"},
        {"return json.Document(json.array()):stringify(), json.Document({}):stringify()", "[],{}"},
        {"return json.Document('[]'):get('/0', 'none')", "none"},
        {"return select(2, pcall(json.Document, 5))",
         "bad argument #1 to 'Document' (none, string or table expected, got number)"},
        {"return select(2, pcall(json.Document, '{'))",
         "bad argument #1 to 'Document' (Missing a name for object member. (at 1))"},
        {"return select(2, pcall(json.Document, {f = print})):match('value type : function')",
         "value type : function"},
    });
}

TEST_F(RapidJsonDocument, ParseReplacesTheContentOnlyWhenItParses) {
    // A failed parse leaves the old content: after '[1,' fails at offset 3, '/0' still reads 1.
    // One case has a NUL byte at offset 3, which must count as trailing data and not as the end of
    // the text. Argument numbers in errors include the document itself here, so the text is #2;
    // get and set leave it out.
    Check({
        {"local d = json.Document() return d:parse('{\"a\":[\"apple\", \"air\"]}'), d:get('/a/0')",
         "true,apple"},
        {"local d = json.Document('[1]') local ok, message = d:parse('[1,') return ok, message, d:get('/0')",
         "false,Invalid value. (at 3),1"},
        {"return json.Document():parse('[1] 2')",
         "false,The document root must not be followed by other values. (at 4)"},
        {"return json.Document():parse('[1]\\0 2')",
         "false,The document root must not be followed by other values. (at 3)"},
        {"return select(2, pcall(json.Document().parse, json.Document(), {}))",
         "bad argument #2 to 'parse' (string expected, got table)"},
    });
}

TEST_F(RapidJsonDocument, GetReadsByPointerWithDefaults) {
    // A global, so that the cases below, each a chunk of its own, can share it. The keys "x/y" and
    // "m~n" can be reached only with the pointer escapes ~1 for a slash and ~0 for a tilde.
    Eval(R"(doc = json.Document('{"a":{"b":[10,{"c":null}]},"x/y":1,"m~n":2,"e":{},"l":[]}'))");
    // The default is returned only when the pointer finds nothing, and exactly as given, so false
    // stays false. A stored null is found and comes back as json.null, which lets a script tell it
    // from a missing value. A pointer without its leading slash raises, and a number is not turned
    // into a string.
    Check({
        {"return doc:get('/a/b/0'), doc:get('#/a/b/0')", "10,10"},
        {"return doc:get('/a/b/1/c') == json.null", "true"},
        {"return doc:get('/x~1y'), doc:get('/m~0n')", "1,2"},
        {"return doc:get('/missing'), doc:get('/missing', 7), doc:get('/a/b/9', false)", "nil,7,false"},
        {"return json.isobject(doc:get('/e')), json.isarray(doc:get('/l'))", "true,true"},
        {"return json.encode(doc:get('/a'))", R"({"b":[10,{"c":null}]})"},
        {"return select(2, pcall(doc.get, doc, 'a'))", "bad argument #1 to 'get' (invalid JSON pointer 'a')"},
        {"return select(2, pcall(doc.get, doc, 5))",
         "bad argument #1 to 'get' (string expected, got number)"},
        {"return select(2, pcall(doc.get, {}, '/a'))",
         "calling 'get' on bad self (rapidjson.Document expected, got table)"},
    });
}

TEST_F(RapidJsonDocument, SetWritesByPointerCreatingWhatIsMissing) {
    // Missing parents are made as objects, and a null root turns into one too. '/-' is the place
    // after the last element: [1] becomes [1,2], and setting '/0' to null then gives [null,2].
    Check({
        {"local d = json.Document() d:set('/a', {'apple', 'air'}) return d:stringify()",
         R"({"a":["apple","air"]})"},
        {"local d = json.Document() d:set('/a/b/c', 1) return d:stringify()", R"({"a":{"b":{"c":1}}})"},
        {"local d = json.Document('[1]') d:set('/-', 2) d:set('/0', json.null) return d:stringify()",
         "[null,2]"},
        {"local d = json.Document('{\"a\":1}') d:set('', {b = true}) return d:stringify()", R"({"b":true})"},
        {"local d = json.Document() d:set('/t', json.array()) return d:stringify()", R"({"t":[]})"},
        {"local d = json.Document() return select(2, pcall(d.set, d, '/f', print)):match('value type : "
         "function')",
         "value type : function"},
        {"local d = json.Document() return select(2, pcall(d.set, d, 'bad', 1))",
         "bad argument #1 to 'set' (invalid JSON pointer 'bad')"},
    });
}

TEST_F(RapidJsonDocument, SetKeepsTheDocumentWithinTheDepthLimit) {
    // 999 levels of pointer plus a two-level value would make 1001.
    Check({
        {"local d = json.Document() d:set(string.rep('/a', 998), {1}) return #d:stringify()", "5991"},
        {"local d = json.Document() return select(2, pcall(d.set, d, string.rep('/a', 999), {{1}}))",
         "bad argument #2 to 'set' (nested too depth)"},
    });
}

TEST_F(RapidJsonDocument, StringifyPrettyAndFiles) {
    test::TempDir dir;
    SetGlobal("path", (dir / "doc.json").string());
    // By the time this path is used doc.json is a plain file, so nothing can be created beneath it
    // and the write has to fail.
    SetGlobal("blocked", (dir / "doc.json" / "inside.json").string());
    SetGlobal("missing", (dir / "missing.json").string());
    // Order matters: the second case writes doc.json, the third reads it back, and the checks
    // after this call need it to exist.
    Check({
        {"return json.Document('{\"a\":[1]}'):stringify({pretty = true})",
         "{\n    \"a\": [\n        1\n    ]\n}"},
        {"return json.Document('{\"a\":[1]}'):stringifyFile(path)", "true"},
        {"local d = json.Document() return d:parseFile(path), d:get('/a/0')", "true,1"},
    });
    EXPECT_EQ(test::ReadFileBytes(dir / "doc.json"), R"({"a":[1]})");
    test::ConsoleCapture capture;
    EXPECT_EQ(Eval("return json.Document():parseFile(missing)"),
              "false,can't open file: " + (dir / "missing.json").string());
    EXPECT_EQ(Eval("return json.Document():stringifyFile(blocked)"),
              "false,can't write file: " + (dir / "doc.json" / "inside.json").string());
    // A byte-order mark before the text is skipped, as load does.
    test::WriteFileBytes(dir / "bom.json", "\xEF\xBB\xBF[3]");
    SetGlobal("bom", (dir / "bom.json").string());
    EXPECT_EQ(Eval("local d = json.Document() return d:parseFile(bom), d:get('/0')"), "true,3");
}

TEST_F(RapidJsonDocument, HostileTextFailsAsAValue) {
    // Far beyond the limit, so the parse has to stop at offset 1000, the 1001st bracket. Exactly
    // 1000 pairs are accepted below.
    SetGlobal("deep", std::string(100000, '['));
    // 0xFF and 0xFE occur in no valid UTF-8 text. The first one follows `[` and a quote, hence the
    // error at offset 2.
    SetGlobal("badUtf8", "[\"\xFF\xFE\"]");
    // 18446744073709551615 is 2^64 - 1, too big for Lua's signed 64-bit integer, so it is read as
    // a float, while the lowest such integer stays exact. 1e400 is beyond a double and fails
    // instead of becoming infinity.
    Check({
        {"return json.Document():parse(deep)", "false,Nested deeper than 1000 levels. (at 1000)"},
        {"return json.Document():parse(string.rep('[', 1000) .. string.rep(']', 1000))", "true"},
        {"return json.Document():parse('[1e400]')", "false,Number too big to be stored in double. (at 1)"},
        {"return json.Document():parse(badUtf8)", "false,Invalid encoding in string. (at 2)"},
        {"local d = json.Document('[18446744073709551615, -9223372036854775808]') "
         "return math.type(d:get('/0')), d:get('/1')",
         "float,-9223372036854775808"},
        {"return select(2, pcall(json.Document, deep))",
         "bad argument #1 to 'Document' (Nested deeper than 1000 levels. (at 1000))"},
    });
}

class RapidJsonSchema : public RapidJsonDocument {};

TEST_F(RapidJsonSchema, ValidateGivesOkOrTheRuleAndPointers) {
    // `v` and `check` are globals because each case is its own chunk. On failure validate()
    // returns false, a message and a table with the broken keyword and its place in schema and
    // document; check() folds these into one string.
    Eval(R"(
        sd = json.SchemaDocument('{"type":"object","properties":{"a":{"type":"string"},'
            .. '"n":{"type":"integer","minimum":1}},"required":["a"]}')
        v = json.SchemaValidator(sd)
        function check(value)
            local ok, message, where = v:validate(value)
            if ok then return 'ok' end
            return message .. ' | ' .. where.keyword .. ' ' .. where.schema .. ' ' .. where.document
        end)");
    // Both pointers are written as URI fragments, with # for the root. A missing "a" is reported
    // at the object that lacks it, so both are #, while n = 0 breaks the minimum of 1 at #/n. A
    // table that cannot be converted raises and is not reported as invalid.
    Check({
        {"return check(json.Document('{\"a\":\"x\",\"n\":2}'))", "ok"},
        {"return check(json.Document('{\"a\":1}'))",
         "invalid \"type\" in document at pointer \"#/a\" | type #/properties/a #/a"},
        {"return check(json.Document('{\"n\":2}'))",
         "invalid \"required\" in document at pointer \"#\" | required # #"},
        {"return check({a = 'x', n = 0})",
         "invalid \"minimum\" in document at pointer \"#/n\" | minimum #/properties/n #/n"},
        {"return check(json.Document('[]'))", "invalid \"type\" in document at pointer \"#\" | type # #"},
        // A validator is reusable after a failure.
        {"check({}) return check({a = 'y'})", "ok"},
        {"return select(2, pcall(v.validate, v, {print})):match('value type : function')",
         "value type : function"},
    });
}

TEST_F(RapidJsonSchema, SchemaComesFromADocumentATableOrText) {
    // Parentheses around a validate() call cut its results to the first. In the collectgarbage()
    // case no script variable refers to the SchemaDocument, so the validator itself has to keep
    // the schema alive for the calls that follow.
    Check({
        {"local v = "
         "json.SchemaValidator(json.SchemaDocument(json.Document('{\"type\":[\"string\",\"number\"]}'))) "
         "local ok, message = v:validate(json.Document('true')) return v:validate(json.Document('1')), ok, "
         "message",
         "true,false,invalid \"type\" in document at pointer \"#\""},
        {"local v = json.SchemaValidator(json.SchemaDocument({type = {'string', 'number'}})) "
         "return v:validate('x'), (v:validate({}))",
         "true,false"},
        // The schema outlives the name it was made under.
        {"local v = json.SchemaValidator(json.SchemaDocument('{\"maxItems\":1}')) collectgarbage() "
         "return v:validate(json.Document('[1]')), (v:validate(json.Document('[1,2]')))",
         "true,false"},
        {"return select(2, pcall(json.SchemaDocument, 5))",
         "bad argument #1 to 'SchemaDocument' (rapidjson.Document, table or string expected, got number)"},
        {"return select(2, pcall(json.SchemaDocument, '{'))",
         "bad argument #1 to 'SchemaDocument' (Missing a name for object member. (at 1))"},
        {"return select(2, pcall(json.SchemaValidator, {}))",
         "bad argument #1 to 'SchemaValidator' (rapidjson.SchemaDocument expected, got table)"},
    });
}

TEST_F(RapidJsonSchema, SchemasTheCompilerWouldLoopOnAreRefused) {
    // These are caught when the SchemaDocument is made, before a validator exists. A chain from a
    // to b and back to a never reaches a real schema, so following it would not end. The pointer
    // in a message names the schema that holds the bad $ref or keyword: an anyOf inside property p
    // is reported at #/properties/p. In the last, valid case the items list covers only the first
    // element, so the 1 after 'x' is accepted.
    Check({
        {"return select(2, pcall(json.SchemaDocument, '{\"$ref\":\"#\"}'))",
         "bad argument #1 to 'SchemaDocument' (a $ref chain comes back to itself at #)"},
        {"return select(2, pcall(json.SchemaDocument, "
         "'{\"a\":{\"$ref\":\"#/b\"},\"b\":{\"$ref\":\"#/a\"}}'))",
         "bad argument #1 to 'SchemaDocument' (a $ref chain comes back to itself at #/a)"},
        {"return select(2, pcall(json.SchemaDocument, '{\"enum\":[{\"$ref\":\"#/enum/0\"}]}'))",
         "bad argument #1 to 'SchemaDocument' (a $ref chain comes back to itself at #/enum/0)"},
        {"return select(2, pcall(json.SchemaDocument, '{\"$ref\":\"#/x\",\"x\":5}'))",
         "bad argument #1 to 'SchemaDocument' (a $ref leads to a value that is not a schema at #)"},
        {"return select(2, pcall(json.SchemaDocument, '{\"$ref\":\"#/definitions/none\"}'))",
         "bad argument #1 to 'SchemaDocument' (a $ref leads nowhere at #)"},
        {"return select(2, pcall(json.SchemaDocument, '{\"dependencies\":{\"a\":{\"$ref\":\"#/x\"}}}'))",
         "bad argument #1 to 'SchemaDocument' (a $ref leads nowhere at #/dependencies/a)"},
        // Places the compiler takes for schemas without looking.
        {"return select(2, pcall(json.SchemaDocument, '{\"patternProperties\":5}'))",
         "bad argument #1 to 'SchemaDocument' (\"patternProperties\" holds a value that is not a schema at "
         "#)"},
        {"return select(2, pcall(json.SchemaDocument, '{\"patternProperties\":{\"^a\":1}}'))",
         "bad argument #1 to 'SchemaDocument' (\"patternProperties\" holds a value that is not a schema at "
         "#)"},
        {"return select(2, pcall(json.SchemaDocument, '{\"properties\":{\"p\":{\"anyOf\":[{},56]}}}'))",
         "bad argument #1 to 'SchemaDocument' (\"anyOf\" holds a value that is not a schema at "
         "#/properties/p)"},
        {"return select(2, pcall(json.SchemaDocument, '{\"items\":[{\"type\":\"string\"},true]}'))",
         "bad argument #1 to 'SchemaDocument' (\"items\" holds a value that is not a schema at #)"},
        {"return select(2, pcall(json.SchemaDocument, '{\"not\":\"bct\"}'))",
         "bad argument #1 to 'SchemaDocument' (\"not\" holds a value that is not a schema at #)"},
        {"return "
         "json.SchemaValidator(json.SchemaDocument('{\"items\":[{\"type\":\"string\"}],\"allOf\":[{}]}'))"
         ":validate({'x', 1})",
         "true"},
    });
}

TEST_F(RapidJsonSchema, RecursiveSchemasValidateDeepDocuments) {
    // A $ref back to the root is allowed under "child", since each round goes one level deeper
    // into the document and ends when the document does.
    Eval(R"(
        v = json.SchemaValidator(json.SchemaDocument(
            '{"type":"object","properties":{"child":{"$ref":"#"},"n":{"type":"number"}}}'))
        ok_doc = json.Document('{"child":{"child":{"n":1}}}')
        bad_doc = json.Document('{"child":{"child":{"n":"one"}}}'))");
    Check({
        {"return v:validate(ok_doc)", "true"},
        {"local ok, message = v:validate(bad_doc) return ok, message",
         "false,invalid \"type\" in document at pointer \"#/child/child/n\""},
        // Remote references are never fetched; they validate nothing.
        {"return json.SchemaValidator(json.SchemaDocument('{\"$ref\":\"http://x/s.json#\"}')):validate({})",
         "true"},
    });
}

TEST_F(RapidJsonSchema, DeepSchemasAndDocumentsStayWithinTheStack) {
    // 1000 levels of nested "items" (the deepest a schema text can be) and
    // 1000 levels of arrays to check against it.
    SetGlobal("schema", [] {
        std::string s;
        // 999 wrappers plus the innermost object make 1000 nested objects. The innermost one
        // closes itself, so 999 braces remain to be added.
        for (int i = 0; i < 999; ++i) s += "{\"items\":";
        s += "{\"type\":\"number\"}";
        s += std::string(999, '}');
        return s;
    }());
    SetGlobal("doc", std::string(999, '[') + "\"x\"" + std::string(999, ']'));
    // Validation goes down through element 0 of all 999 arrays until "x" fails the number type.
    // The document pointer is then `#` followed by 999 times `/0`: 1 + 999 * 2 = 1999 characters.
    EXPECT_EQ(Eval("local v = json.SchemaValidator(json.SchemaDocument(schema)) "
                   "local ok, message, where = v:validate(json.Document(doc)) return ok, where.keyword, "
                   "#where.document"),
              "false,type,1999");
}

}  // namespace cove
