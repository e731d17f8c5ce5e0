/*
 * Converts between JSON text, rapidjson values and Lua values, and offers this to scripts as a
 * library table. Decoding sends parser events to Builder, which assembles nested tables directly
 * on the Lua stack. Encoding walks a Lua value with Encoder, which drives either a text writer or
 * a DocumentSink that fills a document. The text functions carry the library table as their first
 * upvalue, so both directions can find its `null` function. Two metatables in the registry mark
 * tables as object or array, which lets an empty decoded table keep its kind when encoded again.
 */
#include "bridge/lua_rapidjson.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_utility.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_rapidjson_detail.h"

namespace cove::lua {

namespace {

// Limits the nesting of decoded containers and is the default limit for encoding.
constexpr int kMaxDepth = 1000;
// Only the addresses matter: they are the registry keys of the two shared metatables.
char kObjectMeta, kArrayMeta;

// rapidjson.null: a function, so it is a unique, comparable value.
int NullValue(lua_State* L) {
    // The upvalue is this function itself, so rapidjson.null() equals rapidjson.null.
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

bool IsNullValue(lua_State* L, int index, int libIndex) {
    if (lua_type(L, index) != LUA_TFUNCTION) return false;
    // The comparison is with the library's current `null` field. This push shifts relative
    // positions, so `index` must be absolute.
    lua_getfield(L, libIndex, "null");
    bool same = lua_rawequal(L, index, -1);
    lua_pop(L, 1);
    return same;
}

// The __jsontype of the table at `index` ("object", "array" or "").
std::string JsonType(lua_State* L, int index) {
    std::string type;
    // luaL_getmetafield pushes nothing when the field is missing, so the pop belongs inside the
    // branch. A value that is not a string counts as no mark.
    if (luaL_getmetafield(L, index, "__jsontype") != LUA_TNIL) {
        if (lua_type(L, -1) == LUA_TSTRING) type = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    return type;
}

// --- decoding: a SAX handler that builds the Lua value on the stack ---

class Builder {
public:
    // `lib` must be an absolute or pseudo index, because the stack grows while the tables are
    // built.
    Builder(lua_State* L, int lib) : L_(L), lib_(lib) {}

    bool Null() {
        // A stored nil would drop the key or leave a hole in the array; the null function keeps
        // the place occupied.
        lua_getfield(L_, lib_, "null");
        return Put();
    }
    bool Bool(bool b) { return lua_pushboolean(L_, b), Put(); }
    bool Int(int i) { return lua_pushinteger(L_, i), Put(); }
    bool Uint(unsigned u) { return lua_pushinteger(L_, u), Put(); }
    bool Int64(int64_t i) { return lua_pushinteger(L_, i), Put(); }
    bool Uint64(uint64_t u) {
        // Lua integers are signed: 9223372036854775807 stays an integer, while 9223372036854775808
        // becomes a float and may lose precision at larger values.
        if (u <= static_cast<uint64_t>(INT64_MAX))
            lua_pushinteger(L_, static_cast<lua_Integer>(u));
        else
            lua_pushnumber(L_, static_cast<lua_Number>(u));
        return Put();
    }
    bool Double(double d) { return lua_pushnumber(L_, d), Put(); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType n, bool) { return lua_pushlstring(L_, s, n), Put(); }
    bool StartObject() { return Open(&kObjectMeta); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        // The key waits on the stack beneath its value until Put stores the pair.
        lua_pushlstring(L_, s, n);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(&kArrayMeta); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    struct Level {
        bool array;
        lua_Integer next;
    };

    bool Open(const void* meta) {
        // With 1000 containers open, the next one returns false, which ends the parse with an
        // error. Four slots cover the new table and metatable, and later a pending key and its
        // value.
        if (levels_.size() >= kMaxDepth || !lua_checkstack(L_, 4)) return false;
        lua_newtable(L_);
        lua_rawgetp(L_, LUA_REGISTRYINDEX, meta);
        lua_setmetatable(L_, -2);
        levels_.push_back({meta == &kArrayMeta, 1});
        return true;
    }
    bool Close() {
        // The finished container becomes a plain value of its parent, so its own level must go
        // first. For {"a":[5]} the stack holds object, "a", array; with the array level popped,
        // Put sees the object level and stores the array under "a".
        levels_.pop_back();
        return Put();
    }
    // Stores the value at the top into the enclosing table (key below it for objects).
    bool Put() {
        // The root value has no enclosing table and stays on the stack as the result.
        if (levels_.empty()) return true;
        // Array slots count up from 1. For objects a repeated key overwrites the earlier value, so
        // the last one wins.
        Level& level = levels_.back();
        if (level.array)
            lua_rawseti(L_, -2, level.next++);
        else
            lua_rawset(L_, -3);
        return true;
    }

    lua_State* L_;
    int lib_;
    std::vector<Level> levels_;
};

// Decodes into one value on the stack, or returns false with the message.
bool Decode(lua_State* L, int lib, const char* data, size_t size, std::string& error) {
    // Remembered so that a failed parse can drop the half-built tables and keys.
    int top = lua_gettop(L);
    rapidjson::MemoryStream stream(data, size);
    rapidjson::Reader reader;
    Builder builder(L, lib);
    // Iterative parsing keeps deeply nested input from using up the C++ stack. Stopping after the
    // root leaves the check of the rest to the code below: for `1 2` the parser ends at offset 1
    // and the error names offset 2.
    rapidjson::ParseResult ok =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream, builder);
    if (ok) {
        // Only whitespace may follow the value.
        size_t rest = stream.Tell();
        while (rest < size && std::strchr(" \t\r\n", data[rest])) ++rest;
        if (rest == size) return true;
        error = "The document root must not be followed by other values. (at " + std::to_string(rest) + ")";
    } else {
        error = std::string(rapidjson::GetParseError_En(ok.Code())) + " (at " + std::to_string(ok.Offset()) + ")";
    }
    lua_settop(L, top);
    return false;
}

// --- encoding ---

struct EncodeOptions {
    bool pretty = false;
    bool sortKeys = false;
    bool emptyTableAsArray = false;
    lua_Integer maxDepth = kMaxDepth;  // tables nested in one another
};

template <typename Writer>
class Encoder {
public:
    Encoder(lua_State* L, int lib, const EncodeOptions& options, Writer& writer)
        : L_(L), lib_(lib), options_(options), writer_(writer) {}

    // Writes the value at `index`; false with error_ set when it cannot.
    bool Value(int index, int depth) {
        // Made absolute because the code below pushes keys and values, which would shift a
        // relative index.
        index = lua_absindex(L_, index);
        switch (lua_type(L_, index)) {
            case LUA_TNIL: return writer_.Null();
            case LUA_TBOOLEAN: return writer_.Bool(lua_toboolean(L_, index));
            case LUA_TNUMBER: return Number(index);
            case LUA_TSTRING: {
                size_t n = 0;
                // The explicit length keeps strings with embedded zero bytes whole.
                const char* s = lua_tolstring(L_, index, &n);
                return writer_.String(s, static_cast<rapidjson::SizeType>(n));
            }
            case LUA_TTABLE: return Table(index, depth);
            case LUA_TFUNCTION:
                // Other functions fall through to the error. A light userdata holding a null
                // pointer is also written as null.
                if (IsNullValue(L_, index, lib_)) return writer_.Null();
                [[fallthrough]];
            default:
                if (lua_type(L_, index) == LUA_TLIGHTUSERDATA && lua_touserdata(L_, index) == nullptr)
                    return writer_.Null();
                error = std::string("value type : ") + luaL_typename(L_, index);
                return false;
        }
    }

    std::string error;

private:
    bool Number(int index) {
        if (lua_isinteger(L_, index)) return writer_.Int64(lua_tointeger(L_, index));
        double d = lua_tonumber(L_, index);
        // JSON has no notation for NaN or infinity.
        if (!std::isfinite(d)) {
            error = "number is not finite";
            return false;
        }
        // A float with an integral value is written as an integer (1990, not 1990.0).
        constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63
        // The range is checked before the cast, since converting a double outside int64_t is
        // undefined. The lower bound -2^63 fits and the upper bound 2^63 does not, so 1000.0 is
        // written as 1000 and 1e19 remains a double.
        if (d == std::floor(d) && d >= -kInt64Bound && d < kInt64Bound)
            return writer_.Int64(static_cast<int64_t>(d));
        return writer_.Double(d);
    }

    bool Table(int index, int depth) {
        // `depth` is the number of tables around this one. With max_depth 1 the root at depth 0
        // passes and a table inside it fails. This also ends the walk for a table that contains
        // itself.
        if (depth >= options_.maxDepth) {
            error = "nested too depth";
            return false;
        }
        if (!lua_checkstack(L_, 4)) {
            error = "nested too depth";
            return false;
        }
        std::string type = JsonType(L_, index);
        lua_Integer length = static_cast<lua_Integer>(lua_rawlen(L_, index));
        // An explicit mark decides first, then the raw length. Unmarked {1, 2, x = 3} has length 2
        // and is written as [1,2] without x; an unmarked empty table becomes {} unless
        // empty_table_as_array is set.
        bool array = type == "array" || (type != "object" && (length > 0 || (options_.emptyTableAsArray && IsEmpty(index))));
        return array ? Array(index, length, depth) : Object(index, depth);
    }

    bool IsEmpty(int index) {
        lua_pushnil(L_);
        // lua_next pops the key and pushes a pair, or pushes nothing at the end, so both paths
        // leave the stack balanced.
        if (lua_next(L_, index)) {
            lua_pop(L_, 2);
            return false;
        }
        return true;
    }

    bool Array(int index, lua_Integer length, int depth) {
        writer_.StartArray();
        for (lua_Integer i = 1; i <= length; ++i) {
            // Raw access skips __index. A nil inside the length is written as null, so later
            // elements keep their positions.
            lua_rawgeti(L_, index, i);
            bool ok = Value(-1, depth + 1);
            lua_pop(L_, 1);
            if (!ok) return false;
        }
        return writer_.EndArray();
    }

    bool Object(int index, int depth) {
        writer_.StartObject();
        std::vector<std::string> keys;
        lua_pushnil(L_);
        while (lua_next(L_, index)) {
            // Keys of other types are left out. The test also keeps lua_tolstring away from number
            // keys, which it would convert in place and so confuse lua_next.
            if (lua_type(L_, -2) == LUA_TSTRING) {
                size_t n = 0;
                const char* k = lua_tolstring(L_, -2, &n);
                keys.emplace_back(k, n);
            }
            lua_pop(L_, 1);
        }
        // Sorting is by bytes. Without it the members follow the order of lua_next, which Lua does
        // not specify.
        if (options_.sortKeys) std::sort(keys.begin(), keys.end());
        for (const std::string& key : keys) {
            writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            lua_pushlstring(L_, key.data(), key.size());
            lua_rawget(L_, index);
            bool ok = Value(-1, depth + 1);
            lua_pop(L_, 1);
            if (!ok) return false;
        }
        return writer_.EndObject();
    }

    lua_State* L_;
    int lib_;
    const EncodeOptions& options_;
    Writer& writer_;
};

// The options table at `index` of the function `fn` ("encode", "dump").
bool ReadOptions(lua_State* L, int index, const char* fn, EncodeOptions& options, std::string& error) {
    // A missing or nil argument keeps the defaults.
    if (lua_isnoneornil(L, index)) return true;
    const std::string bad = "bad argument #" + std::to_string(index) + " to '" + fn + "' (";
    if (lua_type(L, index) != LUA_TTABLE) {
        error = bad + "table expected, got " + luaL_typename(L, index) + ")";
        return false;
    }
    lua_getfield(L, index, "max_depth");
    if (!lua_isnil(L, -1)) {
        int isInteger = 0;
        // Values that convert exactly are accepted, such as 5.0 or "5"; 2.5 and 0 are refused.
        lua_Integer depth = lua_tointegerx(L, -1, &isInteger);
        if (!isInteger || depth < 1) {
            lua_pop(L, 1);
            error = bad + "max_depth must be a positive integer)";
            return false;
        }
        options.maxDepth = depth;
    }
    lua_pop(L, 1);
    auto flag = [&](const char* name) {
        lua_getfield(L, index, name);
        // Lua truth applies: a missing field is false, while 0 and "" switch the option on.
        bool on = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return on;
    };
    options.pretty = flag("pretty");
    options.sortKeys = flag("sort_keys");
    options.emptyTableAsArray = flag("empty_table_as_array");
    return true;
}

template <typename Writer>
bool EncodeWith(lua_State* L, int value, const EncodeOptions& options, rapidjson::StringBuffer& buffer, std::string& error) {
    Writer writer(buffer);
    // The library table is read from the running function's first upvalue, so this works only
    // inside closures made with it.
    Encoder<Writer> encoder(L, lua_upvalueindex(1), options, writer);
    if (encoder.Value(value, 0)) return true;
    error = encoder.error;
    return false;
}

// Encodes the value at `value` into `out`.
bool EncodeValue(lua_State* L, int value, const EncodeOptions& options, std::string& out, std::string& error) {
    rapidjson::StringBuffer buffer;
    bool ok = options.pretty ? EncodeWith<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(L, value, options, buffer, error)
                             : EncodeWith<rapidjson::Writer<rapidjson::StringBuffer>>(L, value, options, buffer, error);
    // After a failure the buffer holds unfinished JSON, so `out` is filled only on success.
    if (ok) out.assign(buffer.GetString(), buffer.GetSize());
    return ok;
}

// Returns the pair `nil, message` or `false, message` for failures a script is expected to handle.
int PushFailure(lua_State* L, const std::string& error, bool asFalse) {
    if (asFalse)
        lua_pushboolean(L, 0);
    else
        lua_pushnil(L);
    lua_pushlstring(L, error.data(), error.size());
    return 2;
}

// --- the library's functions (inner parts; the outer parts raise) ---

int DecodeInner(lua_State* L) noexcept {
    try {
        const char* data = nullptr;
        size_t size = 0;
        if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
            data = static_cast<const char*>(lua_touserdata(L, 1));
            size = static_cast<size_t>(lua_tointeger(L, 2));
        } else if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
            // A number is converted to its text first, so decode(12) gives 12.
            data = lua_tolstring(L, 1, &size);
        } else {
            return detail::FailWith(std::string("bad argument #1 to 'decode' (string expected, got ") +
                                    luaL_typename(L, 1) + ")");
        }
        std::string error;
        if (Decode(L, lua_upvalueindex(1), data, size, error)) return 1;
        // Malformed text comes back as nil and a message, while a wrong argument type is raised as
        // an error.
        return PushFailure(L, error, false);
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int EncodeInner(lua_State* L) noexcept {
    try {
        EncodeOptions options;
        std::string error, out;
        if (!ReadOptions(L, 2, "encode", options, error)) return detail::FailWith(error);
        // A value JSON cannot hold is the caller's mistake: raised, not returned.
        if (!EncodeValue(L, 1, options, out, error)) return detail::FailWith(error);
        lua_pushlstring(L, out.data(), out.size());
        return 1;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int LoadInner(lua_State* L) noexcept {
    try {
        if (!Stack<std::string>::Is(L, 1))
            return detail::FailWith(std::string("bad argument #1 to 'load' (string expected, got ") + luaL_typename(L, 1) + ")");
        std::string path = Stack<std::string>::Get(L, 1);
        std::optional<std::string> bytes = FileUtility::SafeReadAllBytes(path);
        // A file that cannot be read is returned to the script, not raised.
        if (!bytes) return PushFailure(L, "can't open file: " + path, false);
        // Files written by editors may start with a UTF-8 byte-order mark.
        std::string_view text = *bytes;
        // Error offsets from Decode then count from the first byte after the mark.
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        std::string error;
        if (Decode(L, lua_upvalueindex(1), text.data(), text.size(), error)) return 1;
        return PushFailure(L, error, false);
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int DumpInner(lua_State* L) noexcept {
    try {
        if (!Stack<std::string>::Is(L, 2))
            return detail::FailWith(std::string("bad argument #2 to 'dump' (string expected, got ") + luaL_typename(L, 2) + ")");
        std::string path = Stack<std::string>::Get(L, 2);
        EncodeOptions options;
        std::string error, out;
        if (!ReadOptions(L, 3, "dump", options, error)) return detail::FailWith(error);
        // Encoding finishes before the file is touched, so a value that cannot be encoded leaves
        // an existing file as it was.
        if (!EncodeValue(L, 1, options, out, error)) return detail::FailWith(error);
        if (!FileUtility::SafeWriteAllBytes(path, out)) return PushFailure(L, "can't write file: " + path, true);
        lua_pushboolean(L, 1);
        return 1;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

template <int (*Inner)(lua_State*) noexcept>
int Entry(lua_State* L) {
    // Only an int lives here, so the jump out of RaisePending skips no destructors.
    int n = Inner(L);
    if (n < 0) return detail::RaisePending(L);
    return n;
}

// object([t]) / array([t]): marks t (or a new table) with __jsontype.
int Mark(lua_State* L, const char* type, const void* meta) {
    // Any argument that is not a table, nil included, is replaced by a new table. Both branches
    // cut the stack to one value, so the table is at index 1 and on top for the return.
    if (lua_type(L, 1) != LUA_TTABLE) {
        lua_settop(L, 0);
        lua_newtable(L);
    } else {
        lua_settop(L, 1);
    }
    if (lua_getmetatable(L, 1)) {
        lua_pushstring(L, type);
        lua_setfield(L, -2, "__jsontype");
        lua_pop(L, 1);
    } else {
        lua_rawgetp(L, LUA_REGISTRYINDEX, meta);
        lua_setmetatable(L, 1);
    }
    return 1;
}
int MakeObject(lua_State* L) { return Mark(L, "object", &kObjectMeta); }
int MakeArray(lua_State* L) { return Mark(L, "array", &kArrayMeta); }

int IsType(lua_State* L, const char* type) {
    // The type test comes first because other values can have metatables too. An unmarked table
    // answers false to both isobject and isarray.
    lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && JsonType(L, 1) == type);
    return 1;
}
int IsObjectFn(lua_State* L) { return IsType(L, "object"); }
int IsArrayFn(lua_State* L) { return IsType(L, "array"); }

void MakeMeta(lua_State* L, const void* key, const char* type) {
    lua_createtable(L, 0, 1);
    lua_pushstring(L, type);
    lua_setfield(L, -2, "__jsontype");
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

// Feeds the events of the encoder into a document, counting members and
// elements as the document's end events need them.
class DocumentSink {
public:
    // The document must outlive the sink, which keeps only a reference.
    explicit DocumentSink(rapidjson::Document& doc) : doc_(doc) {}
    bool Null() { return Count(), doc_.Null(); }
    bool Bool(bool b) { return Count(), doc_.Bool(b); }
    bool Int64(int64_t i) { return Count(), doc_.Int64(i); }
    bool Double(double d) { return Count(), doc_.Double(d); }
    // The `true` makes the document copy the text, since the Lua string may be collected after it
    // leaves the stack. Keys are copied likewise but not counted: a member is counted through its
    // value.
    bool String(const char* s, rapidjson::SizeType n) { return Count(), doc_.String(s, n, true); }
    bool Key(const char* s, rapidjson::SizeType n) { return doc_.Key(s, n, true); }
    bool StartArray() { return Open(), doc_.StartArray(); }
    bool EndArray() { return doc_.EndArray(Close()); }
    bool StartObject() { return Open(), doc_.StartObject(); }
    bool EndObject() { return doc_.EndObject(Close()); }

private:
    void Count() {
        // The root value has no container around it, so there is nothing to count.
        if (!counts_.empty()) ++counts_.back();
    }
    void Open() {
        // A container is first counted in its parent, then starts its own count at 0. For
        // {"a":[1,2]} the counts go 0, then 1 and 0, then 1 and 2, so EndArray gets 2 and
        // EndObject gets 1.
        Count();
        counts_.push_back(0);
    }
    rapidjson::SizeType Close() {
        rapidjson::SizeType n = counts_.back();
        counts_.pop_back();
        return n;
    }

    rapidjson::Document& doc_;
    std::vector<rapidjson::SizeType> counts_;
};

}  // namespace

namespace json_detail {

bool PushJson(lua_State* L, int lib, const rapidjson::Value& value) {
    const int top = lua_gettop(L);
    Builder builder(L, lib);
    // Accept replays the value as the same events a parser sends. It fails when Builder refuses a
    // level, and the partial tables are then dropped.
    if (value.Accept(builder)) return true;
    lua_settop(L, top);
    return false;
}

bool LuaToJson(lua_State* L, int index, int lib, rapidjson::Document& doc, std::string& error) {
    // Only `index` is made absolute here; `lib` has to arrive as an absolute or pseudo index.
    index = lua_absindex(L, index);
    // Defaults apply: unsorted keys, unmarked empty tables as objects, and at most 1000 nested
    // tables.
    EncodeOptions options;
    struct Generator {
        lua_State* L;
        int index, lib;
        const EncodeOptions& options;
        std::string& error;
        bool operator()(rapidjson::Document& d) {
            DocumentSink sink(d);
            Encoder<DocumentSink> encoder(L, lib, options, sink);
            if (encoder.Value(index, 0)) return true;
            error = encoder.error;
            return false;
        }
    } generator{L, index, lib, options, error};
    // Populate hands the document to the generator as the event target and takes over the built
    // root only when the generator returns true.
    doc.Populate(generator);
    // Success is read from the message, so `error` must be empty on entry.
    return error.empty();
}

}  // namespace json_detail

int OpenRapidJson(lua_State* L) {
    // Both metatables have to be in the registry before anything is decoded, because Builder
    // fetches them for every container.
    MakeMeta(L, &kObjectMeta, "object");
    MakeMeta(L, &kArrayMeta, "array");
    lua_createtable(L, 0, 12);
    int lib = lua_gettop(L);
    const luaL_Reg withLib[] = {{"decode", &Entry<&DecodeInner>}, {"encode", &Entry<&EncodeInner>},
                                {"load", &Entry<&LoadInner>},     {"dump", &Entry<&DumpInner>},
                                {nullptr, nullptr}};
    for (const luaL_Reg* r = withLib; r->name; ++r) {
        // Each closure gets its own reference to the library table as upvalue 1, where the inner
        // functions look for it.
        lua_pushvalue(L, lib);
        lua_pushcclosure(L, r->func, 1);
        lua_setfield(L, lib, r->name);
    }
    // A closure cannot capture itself while it is being created, so it starts with nil and the
    // copy pushed next is then stored into its upvalue.
    lua_pushnil(L);
    lua_pushcclosure(L, &NullValue, 1);
    lua_pushvalue(L, -1);
    lua_setupvalue(L, -2, 1);  // null() returns null itself
    lua_setfield(L, lib, "null");
    const luaL_Reg plain[] = {{"object", &MakeObject},    {"array", &MakeArray}, {"isobject", &IsObjectFn},
                              {"isarray", &IsArrayFn},    {nullptr, nullptr}};
    // luaL_setfuncs writes into the table at the top of the stack, so the library table must be
    // there again by now. These functions need no upvalue.
    luaL_setfuncs(L, plain, 0);
    json_detail::AddDocumentTypes(L, lib);
    lua_pushliteral(L, "rapidjson");
    lua_setfield(L, lib, "_NAME");
    lua_pushliteral(L, "cove");
    lua_setfield(L, lib, "_VERSION");
    return 1;
}

}  // namespace cove::lua
