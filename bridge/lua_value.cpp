#include "bridge/lua_value.h"

#include <lua.hpp>

#include <atomic>

#include "base/main_thread.h"
#include "bridge/lua_env.h"

namespace cove::lua {

namespace {

std::atomic<int64_t> g_liveValues{0};
char kTracebackKey;

// The message handler of protected calls: keeps the traceback aside and
// returns the message.
int TracebackHandler(lua_State* L) {
    const char* message = luaL_tolstring(L, 1, nullptr);
    luaL_traceback(L, L, nullptr, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kTracebackKey);
    (void)message;
    return 1;
}

// The state a value can be used through: open and on its own thread.
lua_State* OpenState(const std::shared_ptr<EnvLife>& life) { return life ? life->L : nullptr; }

}  // namespace

std::string CallResult::Describe() const { return traceback.empty() ? message : message + "\n" + traceback; }

CallResult ProtectedCall(lua_State* L, int nargs, int nresults) {
    int fn = lua_gettop(L) - nargs;
    lua_pushcfunction(L, &TracebackHandler);
    lua_insert(L, fn);
    return ProtectedCallAt(L, fn, nargs, nresults);
}

CallResult ProtectedCallAt(lua_State* L, int handler, int nargs, int nresults) {
    CallResult result;
    result.ran = true;
    int status = lua_pcall(L, nargs, nresults, handler);
    if (status == LUA_OK) {
        if (nresults == 0)
            lua_settop(L, handler - 1);
        else
            lua_remove(L, handler);
        return result;
    }
    result.ok = false;
    size_t n = 0;
    const char* message = lua_tolstring(L, -1, &n);
    result.message = message ? std::string(message, n) : "(error object is not a string)";
    if (status != LUA_ERRMEM && lua_rawgetp(L, LUA_REGISTRYINDEX, &kTracebackKey) == LUA_TSTRING) {
        result.traceback = lua_tostring(L, -1);
    }
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kTracebackKey);
    lua_settop(L, handler - 1);
    return result;
}

int Value::PushCallStart(lua_State* L) const {
    lua_pushcfunction(L, &TracebackHandler);
    int handler = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    return handler;
}

Value::Value(lua_State* L, int index) { Take(L, index); }

void Value::Take(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return;
    Env* env = Env::From(L);
    if (!env || env->Closed()) return;
    lua_pushvalue(L, index);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    life_ = env->Life();
    lifeRaw_ = env->Life().get();
    g_liveValues.fetch_add(1, std::memory_order_relaxed);
}

Value::Value(const Value& other) { *this = other; }

Value::Value(Value&& other) noexcept : life_(std::move(other.life_)), lifeRaw_(other.lifeRaw_), ref_(other.ref_) {
    other.ref_ = LUA_NOREF;
}

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    Reset();
    auto life = other.life_.lock();
    lua_State* L = OpenState(life);
    if (!L || other.ref_ < 0) return *this;
    lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    life_ = life;
    lifeRaw_ = life.get();
    g_liveValues.fetch_add(1, std::memory_order_relaxed);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    Reset();
    life_ = std::move(other.life_);
    lifeRaw_ = other.lifeRaw_;
    ref_ = other.ref_;
    other.ref_ = LUA_NOREF;
    return *this;
}

Value::~Value() { Reset(); }

void Value::Reset() {
    if (ref_ < 0) return;
    g_liveValues.fetch_sub(1, std::memory_order_relaxed);
    int ref = ref_;
    ref_ = LUA_NOREF;
    std::weak_ptr<EnvLife> weak = std::move(life_);
    life_.reset();
    lifeRaw_ = nullptr;
    auto life = weak.lock();
    if (!life) return;  // the environment is gone; its registry went with it
    if (std::this_thread::get_id() != life->owner) {
        // Freed where the environment lives, unless it has closed by then.
        main_thread::Post([weak = std::move(weak), ref] {
            if (lua_State* L = OpenState(weak.lock())) luaL_unref(L, LUA_REGISTRYINDEX, ref);
        });
        return;
    }
    if (lua_State* L = OpenState(life)) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

bool Value::Valid() const { return ref_ >= 0 && State() != nullptr; }

lua_State* Value::State() const {
    if (ref_ < 0) return nullptr;
    auto life = life_.lock();
    return OpenState(life);
}

void Value::Push(lua_State* L) const {
    // The reference is a slot of its own environment's registry: in any
    // other environment the same number names something else.
    lua_State* own = ref_ >= 0 ? State() : nullptr;
    if (own && Env::From(own) == Env::From(L))
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    else
        lua_pushnil(L);
}

int64_t Value::LiveCount() { return g_liveValues.load(std::memory_order_relaxed); }

}  // namespace cove::lua
