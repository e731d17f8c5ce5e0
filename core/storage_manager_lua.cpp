// StorageManager for scripts.
//   local storage = StorageManager.Instance
//   storage:SetStorage({hero = heroText, bag = bagText}, os.time() * 1000, true)
//   local text = storage:LoadGameDataSafe("hero")      -- nil when never saved
//   storage.Path_GameData                               -- read and set
#include "core/storage_manager.h"
#include "script/bridge/lua_bind.h"

namespace cove::detail {

namespace {

StorageManager::DataPairs Pairs(const lua::OrderedMap<std::string>& table) {
    return StorageManager::DataPairs(table.entries.begin(), table.entries.end());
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
        .Method("SetStorage", [](S& s, const lua::OrderedMap<std::string>& tb, int64_t t,
                                 bool isAsync) { s.SetStorage(Pairs(tb), t, isAsync); })
        .Property("Path_GameData", [](S& s) { return s.Path_GameData(); },
                  [](S& s, const std::string& path) { s.SetPath_GameData(path); });
}

}  // namespace cove::detail
