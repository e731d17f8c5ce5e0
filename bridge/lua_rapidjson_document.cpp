// rapidjson.Document, rapidjson.SchemaDocument and rapidjson.SchemaValidator:
// a JSON document kept on the native side, read and written by JSON Pointer,
// and JSON Schema validation on RapidJSON's schema support. Each type is a
// full userdata with its own metatable; its methods are closures over the
// library table (for "null").
#include <rapidjson/pointer.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/json_text.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_rapidjson_detail.h"
#include "files/file_utility.h"

namespace cove::lua::json_detail {

namespace {

constexpr const char* kDocumentMeta = "rapidjson.Document";
constexpr const char* kSchemaMeta = "rapidjson.SchemaDocument";
constexpr const char* kValidatorMeta = "rapidjson.SchemaValidator";

// A compiled schema and the document it was compiled from.
struct SchemaHolder {
    rapidjson::Document source;
    std::unique_ptr<rapidjson::SchemaDocument> schema;
};

int Lib() {
    return lua_upvalueindex(1);
}

std::string Bad(int arg, const char* fn, const std::string& what) {
    return "bad argument #" + std::to_string(arg) + " to '" + fn + "' (" + what + ")";
}

std::string Expected(lua_State* L, int arg, const char* fn, const char* what) {
    return Bad(arg, fn, std::string(what) + " expected, got " + luaL_typename(L, arg));
}

rapidjson::Document* ToDocument(lua_State* L, int index) {
    return static_cast<rapidjson::Document*>(luaL_testudata(L, index, kDocumentMeta));
}

// A new userdata of type T built from `args`, with the metatable `meta`.
template <typename T, typename... Args>
T* NewUserdata(lua_State* L, const char* meta, int userValues, Args&&... args) {
    void* memory = lua_newuserdatauv(L, sizeof(T), userValues);
    T* object = new (memory) T(std::forward<Args>(args)...);
    luaL_setmetatable(L, meta);
    return object;
}

template <typename T>
int Destroy(lua_State* L) {
    if (void* p = lua_touserdata(L, 1)) static_cast<T*>(p)->~T();
    return 0;
}

// The text of a file, without a leading UTF-8 byte-order mark.
std::optional<std::string> ReadJsonFile(const std::string& path) {
    std::optional<std::string> bytes = FileUtility::SafeReadAllBytes(path);
    if (bytes && std::string_view(*bytes).starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
    return bytes;
}

int PushFalse(lua_State* L, const std::string& message) {
    lua_pushboolean(L, 0);
    lua_pushlstring(L, message.data(), message.size());
    return 2;
}

// Replaces `doc` with the parse of `text` only when it parses.
int ParseInto(lua_State* L, rapidjson::Document& doc, std::string_view text) {
    rapidjson::Document parsed;
    std::string error;
    if (!json::ParseJson(text, parsed, error)) return PushFalse(L, error);
    doc.Swap(parsed);
    lua_pushboolean(L, 1);
    return 1;
}

bool PrettyOption(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return false;
    lua_getfield(L, index, "pretty");
    bool pretty = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return pretty;
}

std::string Stringify(const rapidjson::Value& value, bool pretty) {
    rapidjson::StringBuffer buffer;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The pointer argument of get/set, or a failure naming the function.
bool ReadPointer(lua_State* L, const char* fn, rapidjson::Pointer& out, std::string& error) {
    if (lua_type(L, 2) != LUA_TSTRING) {
        error = Bad(1, fn, std::string("string expected, got ") + luaL_typename(L, 2));
        return false;
    }
    size_t n = 0;
    const char* text = lua_tolstring(L, 2, &n);
    rapidjson::Pointer pointer(text, n);
    if (!pointer.IsValid()) {
        error = Bad(1, fn, "invalid JSON pointer '" + std::string(text, n) + "'");
        return false;
    }
    out = std::move(pointer);
    return true;
}

// --- rapidjson.Document ---

int DocumentNew(lua_State* L) noexcept {
    try {
        const int type = lua_type(L, 1);
        if (type != LUA_TNONE && type != LUA_TNIL && type != LUA_TSTRING && type != LUA_TTABLE)
            return detail::FailWith(Expected(L, 1, "Document", "none, string or table"));
        rapidjson::Document content;
        std::string error;
        if (type == LUA_TSTRING) {
            size_t n = 0;
            const char* text = lua_tolstring(L, 1, &n);
            if (!json::ParseJson({text, n}, content, error))
                return detail::FailWith(Bad(1, "Document", error));
        } else if (type == LUA_TTABLE && !LuaToJson(L, 1, Lib(), content, error)) {
            return detail::FailWith(Bad(1, "Document", error));
        }
        NewUserdata<rapidjson::Document>(L, kDocumentMeta, 0)->Swap(content);
        return 1;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

rapidjson::Document* SelfDocument(lua_State* L, const char* fn) {
    rapidjson::Document* doc = ToDocument(L, 1);
    if (!doc)
        detail::FailWith(std::string("calling '") + fn + "' on bad self (rapidjson.Document expected, got " +
                         luaL_typename(L, 1) + ")");
    return doc;
}

int DocumentParse(lua_State* L) noexcept {
    try {
        rapidjson::Document* doc = SelfDocument(L, "parse");
        if (!doc) return -1;
        if (lua_type(L, 2) != LUA_TSTRING) return detail::FailWith(Expected(L, 2, "parse", "string"));
        size_t n = 0;
        const char* text = lua_tolstring(L, 2, &n);
        return ParseInto(L, *doc, {text, n});
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int DocumentParseFile(lua_State* L) noexcept {
    try {
        rapidjson::Document* doc = SelfDocument(L, "parseFile");
        if (!doc) return -1;
        if (lua_type(L, 2) != LUA_TSTRING) return detail::FailWith(Expected(L, 2, "parseFile", "string"));
        const std::string path = lua_tostring(L, 2);
        std::optional<std::string> text = ReadJsonFile(path);
        if (!text) return PushFalse(L, "can't open file: " + path);
        return ParseInto(L, *doc, *text);
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int DocumentGet(lua_State* L) noexcept {
    try {
        rapidjson::Document* doc = SelfDocument(L, "get");
        if (!doc) return -1;
        rapidjson::Pointer pointer;
        std::string error;
        if (!ReadPointer(L, "get", pointer, error)) return detail::FailWith(error);
        if (const rapidjson::Value* value = pointer.Get(*doc)) {
            if (!PushJson(L, Lib(), *value)) return detail::FailWith("nested too depth");
        } else {
            lua_settop(L, 3);  // the default, or nil
        }
        return 1;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int DocumentSet(lua_State* L) noexcept {
    try {
        rapidjson::Document* doc = SelfDocument(L, "set");
        if (!doc) return -1;
        rapidjson::Pointer pointer;
        std::string error;
        if (!ReadPointer(L, "set", pointer, error)) return detail::FailWith(error);
        rapidjson::Document value;
        if (!LuaToJson(L, 3, Lib(), value, error)) return detail::FailWith(Bad(2, "set", error));
        // The document stays within the depth the library reads and writes.
        if (static_cast<int>(pointer.GetTokenCount()) + json::JsonDepth(value) > json::kMaxJsonDepth)
            return detail::FailWith(Bad(2, "set", "nested too depth"));
        pointer.Set(*doc, rapidjson::Value(value, doc->GetAllocator()), doc->GetAllocator());
        return 0;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int DocumentStringify(lua_State* L) noexcept {
    try {
        rapidjson::Document* doc = SelfDocument(L, "stringify");
        if (!doc) return -1;
        const std::string text = Stringify(*doc, PrettyOption(L, 2));
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int DocumentStringifyFile(lua_State* L) noexcept {
    try {
        rapidjson::Document* doc = SelfDocument(L, "stringifyFile");
        if (!doc) return -1;
        if (lua_type(L, 2) != LUA_TSTRING) return detail::FailWith(Expected(L, 2, "stringifyFile", "string"));
        const std::string path = lua_tostring(L, 2);
        if (!FileUtility::SafeWriteAllBytes(path, Stringify(*doc, PrettyOption(L, 3))))
            return PushFalse(L, "can't write file: " + path);
        lua_pushboolean(L, 1);
        return 1;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

// --- rapidjson.SchemaDocument ---

// The JSON of the schema argument: a Document, a table or a text.
bool SchemaSource(lua_State* L, rapidjson::Document& out, std::string& error) {
    if (rapidjson::Document* doc = ToDocument(L, 1)) {
        out.CopyFrom(*doc, out.GetAllocator());
        return true;
    }
    if (lua_type(L, 1) == LUA_TSTRING) {
        size_t n = 0;
        const char* text = lua_tolstring(L, 1, &n);
        return json::ParseJson({text, n}, out, error);
    }
    if (lua_type(L, 1) == LUA_TTABLE) return LuaToJson(L, 1, Lib(), out, error);
    error = std::string("rapidjson.Document, table or string expected, got ") + luaL_typename(L, 1);
    return false;
}

int SchemaNew(lua_State* L) noexcept {
    try {
        auto holder = std::make_unique<SchemaHolder>();
        std::string error;
        if (!SchemaSource(L, holder->source, error)) return detail::FailWith(Bad(1, "SchemaDocument", error));
        if (std::string problem = json::SchemaProblem(holder->source); !problem.empty())
            return detail::FailWith(Bad(1, "SchemaDocument", problem));
        holder->schema = std::make_unique<rapidjson::SchemaDocument>(holder->source);
        NewUserdata<std::unique_ptr<SchemaHolder>>(L, kSchemaMeta, 0, std::move(holder));
        return 1;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

// --- rapidjson.SchemaValidator ---

int ValidatorNew(lua_State* L) noexcept {
    try {
        auto* holder = static_cast<std::unique_ptr<SchemaHolder>*>(luaL_testudata(L, 1, kSchemaMeta));
        if (!holder) return detail::FailWith(Expected(L, 1, "SchemaValidator", "rapidjson.SchemaDocument"));
        NewUserdata<rapidjson::SchemaValidator>(L, kValidatorMeta, 1, *(*holder)->schema);
        lua_pushvalue(L, 1);  // the schema lives as long as its validators
        lua_setiuservalue(L, -2, 1);
        return 1;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int ValidatorValidate(lua_State* L) noexcept {
    try {
        auto* validator = static_cast<rapidjson::SchemaValidator*>(luaL_testudata(L, 1, kValidatorMeta));
        if (!validator)
            return detail::FailWith(
                std::string("calling 'validate' on bad self (rapidjson.SchemaValidator expected, got ") +
                luaL_typename(L, 1) + ")");
        rapidjson::Document converted;
        const rapidjson::Value* value = ToDocument(L, 2);
        if (!value) {
            std::string error;
            if (!LuaToJson(L, 2, Lib(), converted, error)) return detail::FailWith(Bad(1, "validate", error));
            value = &converted;
        }
        std::optional<json::SchemaFailure> failure = json::ValidateJson(*validator, *value);
        if (!failure) {
            lua_pushboolean(L, 1);
            return 1;
        }
        PushFalse(L, json::DescribeFailure(*failure));
        lua_createtable(L, 0, 3);
        lua_pushstring(L, failure->keyword.c_str());
        lua_setfield(L, -2, "keyword");
        lua_pushstring(L, failure->schemaPointer.c_str());
        lua_setfield(L, -2, "schema");
        lua_pushstring(L, failure->documentPointer.c_str());
        lua_setfield(L, -2, "document");
        return 3;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

template <int (*Inner)(lua_State*) noexcept>
int Entry(lua_State* L) {
    int n = Inner(L);
    if (n < 0) return detail::RaisePending(L);
    return n;
}

// A metatable `name` with __gc and the methods (closures over the library).
void MakeType(lua_State* L, int lib, const char* name, lua_CFunction gc, const luaL_Reg* methods) {
    luaL_newmetatable(L, name);
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__name");
    lua_newtable(L);
    for (const luaL_Reg* r = methods; r->name; ++r) {
        lua_pushvalue(L, lib);
        lua_pushcclosure(L, r->func, 1);
        lua_setfield(L, -2, r->name);
    }
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

}  // namespace

void AddDocumentTypes(lua_State* L, int lib) {
    lib = lua_absindex(L, lib);
    const luaL_Reg documentMethods[] = {{"parse", &Entry<&DocumentParse>},
                                        {"parseFile", &Entry<&DocumentParseFile>},
                                        {"get", &Entry<&DocumentGet>},
                                        {"set", &Entry<&DocumentSet>},
                                        {"stringify", &Entry<&DocumentStringify>},
                                        {"stringifyFile", &Entry<&DocumentStringifyFile>},
                                        {nullptr, nullptr}};
    MakeType(L, lib, kDocumentMeta, &Destroy<rapidjson::Document>, documentMethods);
    const luaL_Reg noMethods[] = {{nullptr, nullptr}};
    MakeType(L, lib, kSchemaMeta, &Destroy<std::unique_ptr<SchemaHolder>>, noMethods);
    const luaL_Reg validatorMethods[] = {{"validate", &Entry<&ValidatorValidate>}, {nullptr, nullptr}};
    MakeType(L, lib, kValidatorMeta, &Destroy<rapidjson::SchemaValidator>, validatorMethods);
    const luaL_Reg constructors[] = {{"Document", &Entry<&DocumentNew>},
                                     {"SchemaDocument", &Entry<&SchemaNew>},
                                     {"SchemaValidator", &Entry<&ValidatorNew>},
                                     {nullptr, nullptr}};
    for (const luaL_Reg* r = constructors; r->name; ++r) {
        lua_pushvalue(L, lib);
        lua_pushcclosure(L, r->func, 1);
        lua_setfield(L, lib, r->name);
    }
}

}  // namespace cove::lua::json_detail
