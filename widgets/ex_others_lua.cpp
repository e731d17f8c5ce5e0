// Animation states, JSON values and network reachability for scripts.
//   Ex_Others.ToNum()                       -- the platform's reachability: 0, 1 or 2
//   Ex_Others.GetState(anim, "idle")        -- an AnimationState or nil
//   Ex_Others.GetCurrentAnimName(anim)      -- the first playing state's name or nil
//   local t = rapidjson.decode(text)
//   Ex_Others.GetInt(t, "gold", 0)  Ex_Others.GetString(t, "name", "")  Ex_Others.SetDouble(t, "k", 1.5)
// The JSON functions take a decoded object (a table); GetString of a member
// that is neither missing nor a string gives its JSON text.
#include "engine/lua_animation.h"
#include "platform/services.h"
#include "widgets/detail/widgets_bindings.h"
#include "widgets/ex_others.h"

namespace cove::detail {

namespace {

// The JSON text of the value at the top (popped), through the "rapidjson"
// library; its type name when it cannot be encoded.
std::string JsonTextOfTop(lua_State* L) {
    // The absolute index stays valid while the chunk, its argument and its result or error message
    // pile up above the value.
    int value = lua_gettop(L);
    static constexpr char kEncode[] = "local v = ... return require('rapidjson').encode(v)";
    std::string text;
    if (luaL_loadstring(L, kEncode) == LUA_OK) {
        lua_pushvalue(L, value);
        // The protected call keeps a missing library or an encoding error from reaching the
        // script; the message it leaves on the stack is dropped below.
        if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) {
            size_t n = 0;
            const char* s = lua_tolstring(L, -1, &n);
            text.assign(s, n);
        }
    }
    // Empty text marks each failure path, since valid JSON text is never empty. A table that
    // cannot be encoded then reads as "table".
    if (text.empty()) text = luaL_typename(L, value);
    // Removes the value itself along with everything above it, so callers pass a copy if they
    // still need theirs.
    lua_settop(L, value - 1);
    return text;
}

// A key that is absent and a `table` that is no table both give kind Missing. Each path restores
// the stack height it found.
JsonMember ReadMember(lua_State* L, const lua::Value& table, const std::string& key) {
    JsonMember member;
    int top = lua_gettop(L);
    table.Push(L);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_settop(L, top);
        return member;
    }
    lua_pushlstring(L, key.data(), key.size());
    // Raw access, as in Store: metamethods of the table are not run, so only members held by the
    // table itself count.
    lua_rawget(L, -2);
    switch (lua_type(L, -1)) {
        case LUA_TNIL:
            break;
        case LUA_TNUMBER:
            // Lua keeps integers and floats apart: 5 is read as Integer, 5.0 as Float. Only the
            // float needs its JSON text here, because GetString writes an integer out itself.
            if (lua_isinteger(L, -1)) {
                member.kind = JsonMember::Integer;
                member.integer = lua_tointeger(L, -1);
            } else {
                member.kind = JsonMember::Float;
                member.number = lua_tonumber(L, -1);
                lua_pushvalue(L, -1);
                member.text = JsonTextOfTop(L);
            }
            break;
        case LUA_TSTRING: {
            member.kind = JsonMember::String;
            size_t n = 0;
            const char* s = lua_tolstring(L, -1, &n);
            // Copied by length, so a string with zero bytes inside stays whole.
            member.text.assign(s, n);
            break;
        }
        default:
            member.kind = JsonMember::Other;
            lua_pushvalue(L, -1);
            member.text = JsonTextOfTop(L);
    }
    lua_settop(L, top);
    return member;
}

// table[key] = the value `push` leaves on the stack; false for no table.
template <typename P>
bool Store(lua_State* L, const lua::Value& table, const std::string& key, P push) {
    int top = lua_gettop(L);
    table.Push(L);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_settop(L, top);
        return false;
    }
    lua_pushlstring(L, key.data(), key.size());
    // `push` must leave exactly one value: lua_rawset then finds the value on top, the key below
    // it and the table at -3.
    push();
    lua_rawset(L, -3);
    lua_settop(L, top);
    return true;
}

// Raises a script error naming the function, as in "Ex_Others.GetInt: ...". The bindings call it
// before ReadMember or Store, which would otherwise take a wrong argument quietly as a missing
// member or an ignored write. The stack is balanced again before the throw.
void CheckTable(lua_State* L, const lua::Value& table, const char* op) {
    table.Push(L);
    bool isTable = lua_type(L, -1) == LUA_TTABLE;
    lua_pop(L, 1);
    if (!isTable)
        throw lua::ScriptError(std::string("Ex_Others.") + op + ": a decoded JSON object (table) is needed");
}

}  // namespace

void BindExOthers(lua_State* L) {
    using V = const lua::Value&;
    using K = const std::string&;
    lua::Class<Ex_Others>(L, "Ex_Others")
        .Static("ToNum",
                [](std::optional<int> net) {
                    // A number from the script comes back unchanged; the platform is asked only
                    // when the argument is left out.
                    if (net) return *net;
                    return Ex_Others::ToNum(Services::App().InternetReachability());
                })
        .Static("GetState",
                [](Animation* anim, K name) -> std::optional<lua::AnimationStateRef> {
                    // The lookup only tests that the state exists. The script receives a reference
                    // made of the animation and the name, not the raw state pointer.
                    if (!Ex_Others::GetState(anim, name)) return std::nullopt;
                    return lua::AnimationStateRef{Ref<Animation>(anim), name};
                })
        .Static("GetCurrentAnimName", [](Animation* anim) { return Ex_Others::GetCurrentAnimName(anim); })
        .Static("GetDouble",
                [](lua_State* L, V jd, K key, double def) {
                    CheckTable(L, jd, "GetDouble");
                    return Ex_Others::GetDouble(ReadMember(L, jd, key), def);
                })
        .Static("GetInt",
                [](lua_State* L, V jd, K key, int def) {
                    CheckTable(L, jd, "GetInt");
                    return Ex_Others::GetInt(ReadMember(L, jd, key), def);
                })
        .Static("GetString",
                [](lua_State* L, V jd, K key, std::optional<std::string> def) {
                    CheckTable(L, jd, "GetString");
                    JsonMember m = ReadMember(L, jd, key);
                    // Without a default a missing member gives nil, not an empty string. A present
                    // member is converted whether or not a default was passed.
                    if (m.kind == JsonMember::Missing && !def) return std::optional<std::string>();
                    return std::optional<std::string>(Ex_Others::GetString(m, def.value_or("")));
                })
        .Static("SetInt",
                [](lua_State* L, V jd, K key, int value) {
                    CheckTable(L, jd, "SetInt");
                    // Stored as a Lua integer, so ReadMember later sees it as Integer and not
                    // Float.
                    Store(L, jd, key, [&] { lua_pushinteger(L, value); });
                })
        .Static("SetFloat",
                [](lua_State* L, V jd, K key, float value) {
                    CheckTable(L, jd, "SetFloat");
                    // Widening keeps the float's rounding: 0.1 is stored as about 0.10000000149,
                    // where SetDouble would keep the double 0.1.
                    Store(L, jd, key, [&] { lua_pushnumber(L, static_cast<double>(value)); });
                })
        .Static("SetDouble",
                [](lua_State* L, V jd, K key, double value) {
                    CheckTable(L, jd, "SetDouble");
                    Store(L, jd, key, [&] { lua_pushnumber(L, value); });
                })
        .Static("SetString", [](lua_State* L, V jd, K key, std::optional<std::string> value) {
            CheckTable(L, jd, "SetString");
            // Nil and empty text write nothing, so a member already under the key keeps its old
            // value; this call cannot blank it. The table check above still applies.
            if (value && Ex_Others::StoresString(*value))
                Store(L, jd, key, [&] { lua_pushlstring(L, value->data(), value->size()); });
        });
}

}  // namespace cove::detail
