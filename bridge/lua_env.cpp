/*
 * Builds and tears down a Lua state and runs script chunks in it. Construction opens the standard
 * libraries, cuts the module searchers down to one, then runs a copy of the process-wide binding
 * list, one protected call per entry. AddLoader appends a closure to the searcher table for
 * `require` to reach, and that closure carries a raw pointer to an entry the environment owns.
 * Closing clears the shared life record, which turns later chunk runs and full collections into
 * no-ops, while the Lua state stays allocated until the destructor.
 */
#include "bridge/lua_env.h"

#include <lua.hpp>

#include <mutex>

#include "base/console.h"
#include "bridge/lua_bind.h"

namespace cove::lua {

namespace {

// A function-local static is built on first use, so AddBindings also works when called during
// static initialization in another source file.
std::mutex& BindingsMutex() {
    static std::mutex m;
    return m;
}
std::vector<void (*)(lua_State*)>& BindingList() {
    static std::vector<void (*)(lua_State*)> list;
    return list;
}

struct RegisterCall {
    void (*fn)(lua_State*);
};

int RunRegistration(lua_State* L) {
    // The pointer leads to a local of the constructor's loop, which is still alive because the
    // protected call ends before that iteration does.
    auto* call = static_cast<RegisterCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    call->fn(L);
    return 0;
}

int OpenBridgeProtected(lua_State* L) {
    OpenBridge(L);
    return 0;
}

// package.searchers = { the preload searcher }: native libraries only until
// loaders are added.
void KeepOnlyPreloadSearcher(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_rawgeti(L, -1, 1);
    // The new table goes beneath the searcher, giving package, searchers, new, searcher. Then
    // rawseti stores the searcher as new[1], and setfield at -3 replaces package.searchers.
    lua_createtable(L, 4, 0);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    lua_setfield(L, -3, "searchers");
    lua_pop(L, 2);
}

}  // namespace

void AddBindings(void (*registerFn)(lua_State* L)) {
    std::lock_guard lock(BindingsMutex());
    // Adding the same function twice has no effect, so it runs once per environment.
    for (auto* fn : BindingList())
        if (fn == registerFn) return;
    BindingList().push_back(registerFn);
}

Env::Env() {
    L_ = luaL_newstate();
    *static_cast<Env**>(lua_getextraspace(L_)) = this;
    life_ = std::make_shared<EnvLife>();
    life_->L = L_;
    life_->owner = std::this_thread::get_id();
    NextPatchEpoch();
    luaL_openlibs(L_);
    KeepOnlyPreloadSearcher(L_);
    lua_pushcfunction(L_, &OpenBridgeProtected);
    lua_pcall(L_, 0, 0, 0);

    std::vector<void (*)(lua_State*)> bindings;
    {
        // The list is copied and the lock released before anything runs. A registration function
        // that itself calls AddBindings would otherwise lock this non-recursive mutex a second
        // time.
        std::lock_guard lock(BindingsMutex());
        bindings = BindingList();
    }
    for (auto* fn : bindings) {
        RegisterCall call{fn};
        lua_pushcfunction(L_, &RunRegistration);
        lua_pushlightuserdata(L_, &call);
        CallResult r = ProtectedCall(L_, 1, 0);
        // A failed registration is printed and the loop goes on, so one bad binding does not keep
        // out the later ones.
        if (!r.ok) Console::Print(ConsoleMessageType::Error, "Lua bindings failed to register: " + r.message, r.traceback);
    }
}

Env::~Env() {
    // Closing comes first so that finalizers run by lua_close find the life record already
    // cleared. The loader entries are members and outlive the state.
    Close();
    lua_close(L_);
}

void Env::Close() {
    if (!life_) return;
    // Other holders of the shared record see the null pointer; the reset drops only this object's
    // reference. A second Close returns early.
    life_->L = nullptr;
    life_.reset();
    NextPatchEpoch();
}

Env* Env::From(lua_State* L) {
    if (!L) return nullptr;
    return *static_cast<Env**>(lua_getextraspace(L));
}

CallResult Env::DoString(std::string_view chunk, const char* chunkName) {
    return DoBuffer(chunk, chunkName);
}

CallResult Env::DoBuffer(std::string_view bytes, const std::string& chunkName, const std::vector<std::string>& args) {
    CallResult result;
    if (Closed()) return result;
    StackGuard guard(L_);
    if (luaL_loadbuffer(L_, bytes.data(), bytes.size(), chunkName.c_str()) != LUA_OK) {
        result.ran = true;
        result.ok = false;
        result.message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "chunk failed to load";
        lua_pop(L_, 1);
        return result;
    }
    // Arguments go above the loaded chunk in order: for {"a", "b"} the stack is chunk, "a", "b"
    // and the call takes two arguments.
    for (const std::string& a : args) lua_pushlstring(L_, a.data(), a.size());
    return ProtectedCall(L_, static_cast<int>(args.size()), 0);
}

void Env::AddLoader(Loader loader, std::string description) {
    StackGuard guard(L_);
    // Each entry has its own allocation, so the address kept in the closure stays valid when the
    // vector grows.
    loaders_.push_back(std::make_unique<LoaderEntry>(LoaderEntry{std::move(loader), std::move(description)}));
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "searchers");
    lua_pushlightuserdata(L_, loaders_.back().get());
    lua_pushcclosure(L_, &Env::Searcher, 1);
    // Appends after the last searcher. The preload searcher holds slot 1, so the first loader gets
    // slot 2.
    lua_rawseti(L_, -2, static_cast<lua_Integer>(lua_rawlen(L_, -2)) + 1);
    lua_pop(L_, 2);
}

int Env::SearcherInner(lua_State* L) noexcept {
    try {
        auto* entry = static_cast<LoaderEntry*>(lua_touserdata(L, lua_upvalueindex(1)));
        const char* given = lua_tostring(L, 1);
        std::string name = given ? given : "";
        std::string error;
        // The loader receives the name by reference; a changed name is used in the chunk name, in
        // the messages and as the second result.
        std::optional<std::string> bytes = entry->loader(name, error);
        if (!error.empty()) return detail::FailWith(error);
        // One string result tells `require` to try the next searcher and to add the text to its
        // final message. Two results mean the module was found.
        if (!bytes) {
            std::string why = "no module '" + name + "' in " + entry->description;
            lua_pushlstring(L, why.data(), why.size());
            return 1;
        }
        std::string chunkName = "@" + name;
        // Module files load as Lua loads source files: a UTF-8 byte-order
        // mark that an editor put in front of the text is not part of it.
        std::string_view text = *bytes;
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        if (luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str()) != LUA_OK) {
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
            lua_pop(L, 1);
            return detail::FailWith("error loading module '" + name + "':\n\t" + message);
        }
        lua_pushlstring(L, name.data(), name.size());
        return 2;
    } catch (const std::exception& e) {
        return detail::FailWith(e.what());
    }
}

int Env::Searcher(lua_State* L) {
    int n = SearcherInner(L);
    if (n < 0) return detail::RaisePending(L);
    return n;
}

void Env::Preload(const char* name, lua_CFunction open) {
    StackGuard guard(L_);
    // This is package.preload, which the searcher kept in slot 1 consults.
    luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    lua_pushcfunction(L_, open);
    lua_setfield(L_, -2, name);
    lua_pop(L_, 1);
}

std::optional<Function> Env::GlobalFunction(const char* name, std::string& error) const {
    StackGuard guard(L_);
    int type = lua_getglobal(L_, name);
    std::optional<Function> out;
    if (type == LUA_TNIL) {
        out = Function();
    } else if (type == LUA_TFUNCTION) {
        out = Function(L_, -1);
    } else {
        error = std::string("global '") + name + "' is a " + lua_typename(L_, type) + ", not a function";
    }
    lua_pop(L_, 1);
    return out;
}

void Env::FullGc() {
    if (Closed()) return;
    lua_gc(L_, LUA_GCCOLLECT);
    ++fullCollections_;
}

}  // namespace cove::lua
