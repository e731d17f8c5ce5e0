/*
 * Exposes C++ classes to Lua scripts, keeping its tables in the Lua registry under the addresses
 * of static bytes. BeginClass creates a class's tables and metatables, AddAccessor and
 * SetClassMember fill them, and FinishBox gives each new object its metatable, through which
 * scripts reach members. SetPatch swaps a class member for a script function, keeps the original
 * and moves a process-wide epoch, while FindPatch looks the function up for C++ code. Accessors,
 * overloads and HotPatch report failure as a negative count with the text in PendingError, which
 * RaisePending turns into a Lua error.
 */
#include "bridge/lua_bind.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "base/console.h"

namespace cove::lua {

namespace {

// Registry keys: the addresses of these bytes.
char kMetatables, kClassTables, kAccessors, kStaticAccessors, kCache, kPatches, kOriginals, kPatchCount,
    kClassNames, kOrderedMapKeysKey, kOrderedMapValsKey, kOrderedMapMeta;

// Pushes the table, creating it on first use. `weakMode` matters only at that moment, so callers
// sharing a key must pass the same mode.
void PushRegistryTable(lua_State* L, const void* key, const char* weakMode = nullptr) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    if (weakMode) {
        lua_createtable(L, 0, 1);
        lua_pushstring(L, weakMode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

// Pushes registry[key][cls] (nil when missing).
int PushPerClass(lua_State* L, const void* key, const ClassInfo* cls) {
    PushRegistryTable(L, key);
    int type = lua_rawgetp(L, -1, cls);
    lua_remove(L, -2);
    return type;
}

void SetPerClass(lua_State* L, const void* key, const ClassInfo* cls) {
    PushRegistryTable(L, key);
    lua_insert(L, -2);
    lua_rawsetp(L, -2, cls);
    lua_pop(L, 1);
}

detail::Accessor* AccessorAt(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TUSERDATA ? static_cast<detail::Accessor*>(lua_touserdata(L, index)) : nullptr;
}

// __index of objects. Upvalues: the class table, the accessor table.
int InstanceIndex(lua_State* L) {
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    // The order matters: the class's own members win by raw access, then properties including
    // inherited ones, and only then the full lookup, which runs StaticIndex and so reaches base
    // members. A property of a derived class thus hides a base's method of the same name.
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    if (detail::Accessor* acc = AccessorAt(L, -1)) {
        lua_pop(L, 1);
        int n = acc->Get(L, 1);
        if (n < 0) return detail::RaisePending(L);
        return n;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    return 1;
}

// __newindex of objects. Upvalues: the accessor table, the class info.
int InstanceNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    detail::Accessor* acc = AccessorAt(L, -1);
    lua_pop(L, 1);
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (!acc) {
        return luaL_error(L, "%s has no field '%s'", cls->name.c_str(), luaL_tolstring(L, 2, nullptr));
    }
    if (!acc->CanSet()) return luaL_error(L, "'%s' is read-only", acc->name.c_str());
    if (acc->Set(L, 1, 3) < 0) return detail::RaisePending(L);
    return 0;
}

// __index of class tables. Upvalues: the static accessor table, the class info.
int StaticIndex(lua_State* L) {
    // Lua comes here only for keys the class table itself lacks. The lookup in the base's class
    // table runs that table's own StaticIndex, so the search climbs one class at a time until
    // `base` is null.
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    if (detail::Accessor* acc = AccessorAt(L, -1)) {
        lua_pop(L, 1);
        int n = acc->Get(L, 0);
        if (n < 0) return detail::RaisePending(L);
        return n;
    }
    lua_pop(L, 1);
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (cls->base && PushPerClass(L, &kClassTables, cls->base) == LUA_TTABLE) {
        lua_pushvalue(L, 2);
        lua_gettable(L, -2);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// __newindex of class tables: class-level properties, or a plain new member.
int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    detail::Accessor* acc = AccessorAt(L, -1);
    lua_pop(L, 1);
    if (!acc) {
        // Key and value are the top two slots again, and the raw store avoids calling this
        // function once more. InstanceIndex then finds the new member on objects too.
        lua_rawset(L, 1);
        return 0;
    }
    if (!acc->CanSet()) return luaL_error(L, "'%s' is read-only", acc->name.c_str());
    if (acc->Set(L, 0, 3) < 0) return detail::RaisePending(L);
    return 0;
}

// ClassName(...) is ClassName.New(...).
int ClassCall(lua_State* L) {
    if (lua_getfield(L, 1, "New") != LUA_TFUNCTION) return luaL_error(L, "this class has no constructor");
    // The constructor takes the class table's slot below the arguments. For a call with 1 and 2
    // the stack becomes New, 1, 2, and gettop minus 1 gives the two arguments.
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int BoxGc(lua_State* L) {
    if (Box* box = detail::ToBox(L, 1)) box->holder->~Holder();
    return 0;
}

int BoxToString(lua_State* L) {
    Box* box = detail::ToBox(L, 1);
    if (!box) return 0;
    void* object = box->holder->Get();
    if (object)
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), object);
    else
        lua_pushfstring(L, "%s (destroyed)", box->cls->name.c_str());
    return 1;
}

int BoxEq(lua_State* L) {
    Box* a = detail::ToBox(L, 1);
    Box* b = detail::ToBox(L, 2);
    // Boxes are equal when they share an identity, whatever their classes. Null identities never
    // match, so two boxes without one are not equal.
    lua_pushboolean(L, a && b && a->holder->Identity() == b->holder->Identity() && a->holder->Identity() != nullptr);
    return 1;
}

// Leaves only the class table on the stack. `cls` is stored as light userdata, which keeps nothing
// alive, so it must outlive the state.
void PushClassMetatables(lua_State* L, ClassInfo* cls) {
    // Accessor tables first: the closures below hold them.
    lua_newtable(L);  // instance accessors
    lua_pushvalue(L, -1);
    SetPerClass(L, &kAccessors, cls);
    lua_newtable(L);  // class-level accessors
    lua_pushvalue(L, -1);
    SetPerClass(L, &kStaticAccessors, cls);

    lua_newtable(L);  // class table
    lua_pushvalue(L, -1);
    SetPerClass(L, &kClassTables, cls);
    PushRegistryTable(L, &kClassNames);
    lua_pushvalue(L, -2);
    lua_pushstring(L, cls->name.c_str());
    lua_rawset(L, -3);
    lua_pop(L, 1);

    lua_createtable(L, 0, 4);  // the class table's metatable
    // The stack is instance accessors, class accessors, class table, metatable, so -3 is the class
    // accessors.
    lua_pushvalue(L, -3);
    lua_pushlightuserdata(L, cls);
    lua_pushcclosure(L, &StaticIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -3);
    lua_pushcclosure(L, &StaticNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &ClassCall);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);

    lua_createtable(L, 0, 6);  // objects' metatable
    lua_pushstring(L, cls->name.c_str());
    lua_setfield(L, -2, "__name");
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -5);
    lua_pushcclosure(L, &InstanceIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -4);
    lua_pushlightuserdata(L, cls);
    lua_pushcclosure(L, &InstanceNewIndex, 2);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &BoxToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, &BoxEq);
    lua_setfield(L, -2, "__eq");
    SetPerClass(L, &kMetatables, cls);

    // stack: instance accessors, class accessors, class table
    lua_insert(L, -3);
    lua_pop(L, 2);
}

// Chains `cls`'s accessor tables to its base's, so inherited properties resolve.
void ChainToBase(lua_State* L, const ClassInfo* cls) {
    // `cls->base` must be set and begun first: without its tables, nil is stored as __index and
    // nothing is inherited. The base's table is linked, not copied, so properties added to it
    // later are seen as well.
    for (const void* key : {static_cast<const void*>(&kAccessors), static_cast<const void*>(&kStaticAccessors)}) {
        PushPerClass(L, key, cls);
        lua_createtable(L, 0, 1);
        PushPerClass(L, key, cls->base);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
}

// The name of a class given as its table or its name.
bool ClassNameOf(lua_State* L, int index, std::string& name) {
    // Made absolute because the pushes below would shift a relative index. A string is accepted as
    // it is, without checking that such a class exists; SetPatch does that.
    index = lua_absindex(L, index);
    if (lua_type(L, index) == LUA_TSTRING) {
        name = lua_tostring(L, index);
        return true;
    }
    if (lua_type(L, index) != LUA_TTABLE) return false;
    PushRegistryTable(L, &kClassNames);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    bool found = lua_type(L, -1) == LUA_TSTRING;
    if (found) name = lua_tostring(L, -1);
    lua_pop(L, 2);
    return found;
}

bool PushClassTableByName(lua_State* L, const std::string& name) {
    if (lua_getglobal(L, name.c_str()) == LUA_TTABLE) {
        std::string found;
        // A script may have put another table in this global, so the table must also be registered
        // under the same name.
        if (ClassNameOf(L, -1, found) && found == name) return true;
    }
    lua_pop(L, 1);
    return false;
}

int CoveIsNull(lua_State* L) {
    lua_pushboolean(L, IsNull(L, 1));
    return 1;
}

// Keeps std::string objects out of the frame that raises: lua_error may leave by longjmp, which
// runs no destructors. CoveHotPatch raises after this has returned.
int HotPatchInner(lua_State* L) noexcept {
    try {
        std::string cls;
        if (!ClassNameOf(L, 1, cls)) return detail::FailWith("cove.HotPatch: a bound class (its table or name) expected");
        if (lua_type(L, 2) != LUA_TSTRING) return detail::FailWith("cove.HotPatch: the operation's name expected");
        if (!lua_isnoneornil(L, 3) && lua_type(L, 3) != LUA_TFUNCTION)
            return detail::FailWith("cove.HotPatch: a function (or nil to remove the patch) expected");
        std::string op = lua_tostring(L, 2);
        // Turns a missing third argument into a real nil, which is what SetPatch tests for to
        // remove a patch.
        lua_settop(L, 3);
        if (!SetPatch(L, cls.c_str(), op.c_str(), 3)) return detail::FailWith("cove.HotPatch: unknown class '" + cls + "'");
        return 0;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int CoveHotPatch(lua_State* L) {
    int n = HotPatchInner(L);
    if (n < 0) return detail::RaisePending(L);
    return n;
}

int CoveLiveReferences(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(Value::LiveCount()));
    return 1;
}

// KEYS holds the order and VALS the values; both are tables used as private keys, so they cannot
// clash with a script's keys. A map has no other raw fields, so ordinary accesses reach the
// metamethods. Methods win over stored keys: m.Count is the function, while m:Get("Count") gives
// the value. Setting an existing key keeps its place, setting nil removes it, and removal scans
// the key list, so its cost grows with the map.
const char kOrderedMapSource[] = R"lua(
local KEYS, VALS = {}, {}
local M, mt = {}, {__name = "OrderedMap"}
function M.New(t)
  local m = setmetatable({[KEYS] = {}, [VALS] = {}}, mt)
  if t then for k, v in pairs(t) do M.Set(m, k, v) end end
  return m
end
function M.Set(self, k, v)
  if v == nil then return M.Remove(self, k) end
  local vals = rawget(self, VALS)
  if vals[k] == nil then local keys = rawget(self, KEYS); keys[#keys + 1] = k end
  vals[k] = v
end
function M.Get(self, k) return rawget(self, VALS)[k] end
function M.Remove(self, k)
  local vals = rawget(self, VALS)
  if vals[k] == nil then return end
  vals[k] = nil
  local keys = rawget(self, KEYS)
  for i = 1, #keys do if keys[i] == k then table.remove(keys, i) break end end
end
function M.Keys(self)
  local keys, out = rawget(self, KEYS), {}
  for i = 1, #keys do out[i] = keys[i] end
  return out, #out
end
function M.Count(self) return #rawget(self, KEYS) end
mt.__index = function(self, k) local f = M[k]; if f ~= nil then return f end return rawget(self, VALS)[k] end
mt.__newindex = function(self, k, v) M.Set(self, k, v) end
mt.__len = function(self) return #rawget(self, KEYS) end
mt.__pairs = function(self)
  local keys, vals, i = rawget(self, KEYS), rawget(self, VALS), 0
  return function() i = i + 1; local k = keys[i]; if k ~= nil then return k, vals[k] end end, self, nil
end
setmetatable(M, {__call = function(_, t) return M.New(t) end})
return M, mt, KEYS, VALS
)lua";

void OpenOrderedMap(lua_State* L) {
    if (luaL_loadbuffer(L, kOrderedMapSource, sizeof(kOrderedMapSource) - 1, "=OrderedMap") != LUA_OK) lua_error(L);
    // The four results M, mt, KEYS, VALS are popped in reverse, so the order of the lines below
    // must match the chunk's return.
    lua_call(L, 0, 4);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kOrderedMapValsKey);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kOrderedMapKeysKey);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kOrderedMapMeta);
    lua_setglobal(L, "OrderedMap");
}

}  // namespace

// ---------------------------------------------------------------------------

namespace detail {

std::string& PendingError() {
    static thread_local std::string message;
    return message;
}

int RaisePending(lua_State* L) {
    // A reference, not a copy: a local string would be leaked if lua_error jumps. The text becomes
    // a Lua string before that.
    const std::string& message = PendingError();
    luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    return lua_error(L);
}

int FailWith(const char* message) {
    PendingError() = message;
    return -1;
}

int FailWith(const std::string& message) {
    PendingError() = message;
    return -1;
}

const char* TypeNameAt(lua_State* L, int index) {
    if (Box* box = ToBox(L, index)) return box->cls->name.c_str();
    return luaL_typename(L, index);
}

std::string DescribeExpected(lua_State* L, int index, const char* expected) {
    std::string got = lua_type(L, index) == LUA_TNONE ? "no value" : TypeNameAt(L, index);
    return std::string(expected ? expected : "value") + " expected, got " + got;
}

std::string BadArgument(lua_State* L, int index, const std::string& op, const char* expected) {
    return "bad argument #" + std::to_string(index) + " to '" + op + "' (" + DescribeExpected(L, index, expected) + ")";
}

bool PushCached(lua_State* L, const void* identity, const ClassInfo* cls) {
    PushRegistryTable(L, &kCache, "v");
    if (lua_rawgetp(L, -1, identity) == LUA_TUSERDATA) {
        Box* box = ToBox(L, -1);
        // A matching pointer alone is not proof: an address can be reused after its object died,
        // or shared by an object and its first member of another class. A box of another class is
        // therefore a miss.
        if (box && box->cls == cls && box->holder->Get() && box->holder->Identity() == identity) {
            lua_remove(L, -2);
            return true;
        }
    }
    lua_pop(L, 2);
    return false;
}

void Cache(lua_State* L, int index, const void* identity) {
    index = lua_absindex(L, index);
    PushRegistryTable(L, &kCache, "v");
    lua_pushvalue(L, index);
    lua_rawsetp(L, -2, identity);
    lua_pop(L, 1);
}

void FinishBox(lua_State* L, const ClassInfo* cls, const void* identity) {
    if (PushPerClass(L, &kMetatables, cls) != LUA_TTABLE) {
        // A class never registered in this environment: still collectable.
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        // __gc has to be in the metatable before lua_setmetatable below, since Lua marks an object
        // for finalization at that call.
        lua_pushcfunction(L, &BoxGc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, &BoxToString);
        lua_setfield(L, -2, "__tostring");
    }
    lua_setmetatable(L, -2);
    if (identity) Cache(L, -1, identity);
}

// The C++ side reaches an OrderedMap's two inner tables by raw access only,
// so that no script code runs inside a conversion.
namespace {
// `mapIndex` must be absolute, as the key is pushed before the map is read.
void PushInner(lua_State* L, int mapIndex, const void* which) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, which);
    lua_rawget(L, mapIndex);
}
}  // namespace

void NewOrderedMap(lua_State* L) {
    lua_createtable(L, 0, 2);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kOrderedMapKeysKey);
    lua_newtable(L);
    lua_rawset(L, -3);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kOrderedMapValsKey);
    lua_newtable(L);
    lua_rawset(L, -3);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kOrderedMapMeta);
    lua_setmetatable(L, -2);
}

// Takes the value from the top of the stack and pops it. Unlike M.Set it does not treat nil as
// removal, so the value must not be nil, or the key would be listed with nothing behind it.
void OrderedMapSet(lua_State* L, int mapIndex, std::string_view key) {
    mapIndex = lua_absindex(L, mapIndex);
    int value = lua_gettop(L);
    PushInner(L, mapIndex, &kOrderedMapValsKey);
    lua_pushlstring(L, key.data(), key.size());
    if (lua_rawget(L, -2) == LUA_TNIL) {
        PushInner(L, mapIndex, &kOrderedMapKeysKey);
        lua_pushlstring(L, key.data(), key.size());
        lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushlstring(L, key.data(), key.size());
    lua_pushvalue(L, value);
    lua_rawset(L, -3);
    lua_settop(L, value - 1);
}

bool IsOrderedMap(lua_State* L, int index) {
    if (!lua_getmetatable(L, index)) return false;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kOrderedMapMeta);
    bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

lua_Integer PushOrderedKeys(lua_State* L, int index) {
    PushInner(L, lua_absindex(L, index), &kOrderedMapKeysKey);
    return static_cast<lua_Integer>(lua_rawlen(L, -1));
}

void PushOrderedValues(lua_State* L, int index) { PushInner(L, lua_absindex(L, index), &kOrderedMapValsKey); }

void ReportCallbackError(const CallResult& result) {
    Console::Print(ConsoleMessageType::Error, "lua callback err : " + result.message, result.traceback);
}

int RunOverloads(lua_State* L, OverloadSet& set) noexcept {
    // The first match runs, so where two candidates accept the same arguments, their order in the
    // set decides.
    for (const OverloadCandidate& c : set.candidates)
        if (c.matches(L, c.op)) return c.run(L, c.op);
    try {
        std::string got;
        for (int i = 1; i <= lua_gettop(L); ++i) got += std::string(i > 1 ? ", " : "") + TypeNameAt(L, i);
        return FailWith("no overload of '" + set.name + "' takes (" + got + ")");
    } catch (...) {
        return FailWith("no overload matches");
    }
}

int OverloadEntry(lua_State* L) {
    auto* set = static_cast<OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = RunOverloads(L, *set);
    if (n < 0) return RaisePending(L);
    return n;
}

void AddAccessor(lua_State* L, const ClassInfo* cls, const char* name, bool isStatic) {
    // The accessor is on top of the stack and is consumed. Its full name, such as Foo.size, needs
    // `cls->name`, which BeginClass sets.
    static_cast<Accessor*>(lua_touserdata(L, -1))->name = cls->name + "." + name;
    PushPerClass(L, isStatic ? &kStaticAccessors : &kAccessors, cls);
    lua_insert(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// May be called again for a class in the same state: the existing tables are kept, with the
// class's first name, and only the base link is made anew. Leaves the class table on the stack.
void BeginClass(lua_State* L, ClassInfo* cls, const char* name, const ClassInfo* base) {
    if (PushPerClass(L, &kClassTables, cls) != LUA_TTABLE) {
        lua_pop(L, 1);
        cls->name = name;
        PushClassMetatables(L, cls);
        lua_pushvalue(L, -1);
        lua_setglobal(L, name);
    }
    if (base) ChainToBase(L, cls);
}

void SetClassMember(lua_State* L, const ClassInfo* cls, const char* name) {
    PushPerClass(L, &kClassTables, cls);
    lua_insert(L, -2);
    // An ordinary field store: for a name the class table lacks it goes through StaticNewIndex, so
    // a class-level property of that name receives the value.
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

}  // namespace detail

// ---------------------------------------------------------------------------

std::string Holder::DeadMessage(const ClassInfo& cls) const { return "attempt to use a destroyed " + cls.name; }

StackGuard::StackGuard(lua_State* L, int delta) : L_(L), expected_(lua_gettop(L) + delta) {}

StackGuard::~StackGuard() {
#ifndef NDEBUG
    int top = lua_gettop(L_);
    if (top != expected_) {
        std::fprintf(stderr, "Lua stack unbalanced: %d value(s) where %d expected\n", top, expected_);
        assert(top == expected_);
    }
#endif
}

bool FindPatch(lua_State* L, const char* className, const char* op) {
    if (!AnyPatch(L)) return false;
    int top = lua_gettop(L);
    PushRegistryTable(L, &kPatches);
    if (lua_getfield(L, -1, className) == LUA_TTABLE && lua_getfield(L, -1, op) == LUA_TFUNCTION) {
        // The function moves into the first pushed slot and the rest is dropped, so a hit adds
        // exactly one value and a miss none.
        lua_replace(L, top + 1);
        lua_settop(L, top + 1);
        return true;
    }
    lua_settop(L, top);
    return false;
}

bool AnyPatch(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPatchCount);
    lua_Integer n = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return n > 0;
}

namespace {
void AdjustPatchCount(lua_State* L, int delta) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPatchCount);
    lua_Integer n = lua_tointeger(L, -1) + delta;
    lua_pop(L, 1);
    lua_pushinteger(L, n);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPatchCount);
}

// Pushes registry[key][className], creating it.
void PushPatchTable(lua_State* L, const void* key, const char* className) {
    PushRegistryTable(L, key);
    if (lua_getfield(L, -1, className) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, className);
    }
    lua_remove(L, -2);
}
}  // namespace

namespace {
uint64_t patchEpoch = 1;  // never 0, the epoch of nothing resolved
std::vector<void (*)()>& PatchEpochListeners() {
    static std::vector<void (*)()> listeners;
    return listeners;
}
}  // namespace

uint64_t PatchEpoch() { return patchEpoch; }

void NextPatchEpoch() {
    // Raised first, so a listener that asks for PatchEpoch sees the new value. Listeners must not
    // add others here, as growing the vector would break this loop.
    ++patchEpoch;
    for (auto* listener : PatchEpochListeners()) listener();
}

void AddPatchEpochListener(void (*listener)()) {
    auto& listeners = PatchEpochListeners();
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
}

bool SetPatch(lua_State* L, const char* className, const char* op, int fnIndex) {
    StackGuard guard(L);
    fnIndex = lua_absindex(L, fnIndex);
    if (!PushClassTableByName(L, className)) return false;
    int cls = lua_gettop(L);
    PushPatchTable(L, &kPatches, className);
    PushPatchTable(L, &kOriginals, className);
    // The patch table serves FindPatch, the originals serve removal, and the class table serves
    // script calls; the three must change together.
    int patches = cls + 1, originals = cls + 2;
    bool installed = lua_getfield(L, patches, op) == LUA_TFUNCTION;
    lua_pop(L, 1);
    if (lua_isnil(L, fnIndex)) {
        if (installed) {
            lua_pushstring(L, op);
            // The original may be nil, when the member was inherited or did not exist. Storing nil
            // then removes the override, and lookups reach the base again.
            lua_getfield(L, originals, op);
            lua_rawset(L, cls);
            lua_pushnil(L);
            lua_setfield(L, patches, op);
            lua_pushnil(L);
            lua_setfield(L, originals, op);
            AdjustPatchCount(L, -1);
        }
    } else {
        // Only the first patch saves the original and counts. With f replaced by p1 and then p2, f
        // stays saved and the count stays 1, so removal brings back f and not p1. The raw read
        // avoids saving an inherited member as the class's own.
        if (!installed) {
            lua_pushstring(L, op);
            lua_rawget(L, cls);
            lua_setfield(L, originals, op);
            AdjustPatchCount(L, 1);
        }
        lua_pushvalue(L, fnIndex);
        lua_setfield(L, patches, op);
        lua_pushstring(L, op);
        lua_pushvalue(L, fnIndex);
        lua_rawset(L, cls);
    }
    lua_settop(L, cls - 1);
    // Comes after the tables are changed, so whoever looks up again on the new epoch finds the
    // final state. It moves even when there was no patch to remove.
    NextPatchEpoch();
    return true;
}

bool IsNull(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return true;
    Box* box = detail::ToBox(L, index);
    return box && box->holder->Get() == nullptr;
}

void OpenBridge(lua_State* L) {
    StackGuard guard(L);
    lua_createtable(L, 0, 4);
    lua_pushcfunction(L, &CoveIsNull);
    lua_setfield(L, -2, "IsNull");
    lua_pushcfunction(L, &CoveHotPatch);
    lua_setfield(L, -2, "HotPatch");
    lua_pushcfunction(L, &CoveLiveReferences);
    lua_setfield(L, -2, "LiveReferences");
    lua_setglobal(L, "cove");
    // Meant to run once per state: a second run would replace the private keys and the metatable,
    // and maps made earlier would no longer be recognised.
    OpenOrderedMap(L);
}

}  // namespace cove::lua
