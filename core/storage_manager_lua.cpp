// StorageManager for scripts.
//   local storage = StorageManager.Instance
//   storage:SetStorage({hero = heroText, bag = bagText}, os.time() * 1000, true)
//   local text = storage:LoadGameDataSafe("hero")      -- nil when never saved
//   storage.Path_GameData                               -- read and set
//   storage.OnUploadDone = function(state, result) end  -- each upload's end
#include <lua.hpp>

#include <algorithm>

#include "core/log_man.h"
#include "core/storage_manager.h"
#include "bridge/lua_bind.h"

namespace cove::detail {

namespace {

StorageManager::DataPairs Pairs(const lua::OrderedMap<std::string>& table) {
    return StorageManager::DataPairs(table.begin(), table.end());
}

// The text of the value at `index` (its key checked first), or a
// ScriptError naming the key.
std::string EntryText(lua_State* L, int index, const std::string& key) {
    if (!StorageManager::IsValidDataKey(key))
        throw lua::ScriptError("SetStorage: '" + key + "' cannot be a data key");
    if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER)
        throw lua::ScriptError("SetStorage: the value of '" + key + "' is a " + luaL_typename(L, index) +
                               ", not text");
    size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return std::string(text, size);
}

// A batch as scripts hand it over (an OrderedMap in its order, a table in
// key order), every key and value checked first: a batch that cannot be
// saved whole is refused before anything is written.
StorageManager::DataPairs CheckedBatch(lua_State* L, const lua::Value& table) {
    table.Push(L);
    const int t = lua_gettop(L);
    StorageManager::DataPairs pairs;
    if (lua::detail::IsOrderedMap(L, t)) {
        const lua_Integer n = lua::detail::PushOrderedKeys(L, t);
        const int keys = lua_gettop(L);
        lua::detail::PushOrderedValues(L, t);
        for (lua_Integer k = 1; k <= n; ++k) {
            if (lua_rawgeti(L, keys, k) != LUA_TSTRING)
                throw lua::ScriptError("SetStorage: a data key must be a string");
            std::string key = lua_tostring(L, -1);
            lua_rawget(L, keys + 1);
            pairs.emplace_back(key, EntryText(L, -1, key));
            lua_pop(L, 1);
        }
    } else if (lua_type(L, t) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, t) != 0) {
            if (lua_type(L, -2) != LUA_TSTRING)
                throw lua::ScriptError(std::string("SetStorage: a data key must be a string, not a ") +
                                       luaL_typename(L, -2));
            size_t size = 0;
            const char* k = lua_tolstring(L, -2, &size);
            std::string key(k, size);
            pairs.emplace_back(key, EntryText(L, -1, key));
            lua_pop(L, 1);
        }
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        throw lua::ScriptError(std::string("SetStorage: the batch must be a table, not a ") + luaL_typename(L, t));
    }
    lua_settop(L, t - 1);
    return pairs;
}

// The script's upload hook. The reference lapses with its environment.
lua::Function& UploadDoneFunction() {
    static lua::Function fn;
    return fn;
}

void SetUploadDone(StorageManager& s, lua::Function fn) {
    UploadDoneFunction() = fn;
    if (!fn.Valid()) return s.SetOnUploadDone(nullptr);
    s.SetOnUploadDone([fn = std::move(fn)](int state, const std::string& result) {
        lua::CallResult r = fn.Call(state, result);
        if (!r.ok) LogMan::Error("###### OnUploadDone: " + r.Describe());
    });
}

}  // namespace

void BindStorageManager(lua_State* L) {
    using S = StorageManager;
    lua::Class<S>(L, "StorageManager")
        .Singleton([] { return &S::Instance(); })
        .Method("Init", [](S& s) { s.Init(); })
        .Method("InitF", [](S& s) { s.InitF(); })
        .Method("GetStringF", [](S& s, const std::string& key) { return s.GetStringF(key); })
        .Method("SetStringF", [](S& s, const std::string& key, const std::string& value) { s.SetStringF(key, value); })
        .Method("SaveF", [](S& s) { return s.SaveF(); })
        .Method("LoadGameData", [](S& s, const std::string& key) { return s.LoadGameData(key); })
        .Method("SaveGameData", [](S& s, const std::string& key, const std::string& data) { return s.SaveGameData(key, data); })
        .Method("ChangeSaveLastName", [](S& s, const std::string& key) { return s.ChangeSaveLastName(key); })
        .Method("SaveGameDataSafe",
                [](S& s, const std::string& key, const std::string& data) { return s.SaveGameDataSafe(key, data); })
        .Method("LoadGameDataSafe", [](S& s, const std::string& key) { return s.LoadGameDataSafe(key); })
        .Method("GetSecretStr",
                [](S& s, const std::string& data, bool isEncrypt) { return s.GetSecretStr(data, isEncrypt); })
        .Method("ClearGameData", [](S& s) { s.ClearGameData(); })
        .Method("ClearOutDatedFiles", [](S& s, const lua::OrderedMap<std::string>& txt) { s.ClearOutDatedFiles(Pairs(txt)); })
        // The table is read here, on the main thread; the worker gets plain data.
        .Method("SetStorage", [](S& s, lua_State* L, const lua::Value& tb, int64_t t,
                                 bool isAsync) { s.SetStorage(CheckedBatch(L, tb), t, isAsync); })
        .Property("Path_GameData", [](S& s) { return s.Path_GameData(); },
                  [](S& s, const std::string& path) { s.SetPath_GameData(path); })
        .Property("OnUploadDone", [](S&) { return UploadDoneFunction(); }, &SetUploadDone);
}

}  // namespace cove::detail
