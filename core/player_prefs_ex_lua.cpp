// PlayerPrefsEx for scripts; out-parameters come back after the result.
//   PlayerPrefsEx.SetInt("Language", 3)
//   local found, language = PlayerPrefsEx.GetInt("Language")   -- false, 0 when absent
#include "core/player_prefs_ex.h"
#include "bridge/lua_bind.h"

namespace cove::detail {

void BindPlayerPrefsEx(lua_State* L) {
    using P = PlayerPrefsEx;
    lua::Class<P>(L, "PlayerPrefsEx")
        .Static("SetString", [](const std::string& key, const std::string& value) { P::SetString(key, value); })
        .Static("GetString", [](const std::string& key, lua::Out<std::string>& data) { return P::GetString(key, data.value); })
        .Static("SetInt", [](const std::string& key, int value) { P::SetInt(key, value); })
        .Static("GetInt", [](const std::string& key, lua::Out<int>& data) { return P::GetInt(key, data.value); })
        .Static("SetDouble", [](const std::string& key, double value) { P::SetDouble(key, value); })
        .Static("GetDouble", [](const std::string& key, lua::Out<double>& data) { return P::GetDouble(key, data.value); })
        .Static("HasKey", [](const std::string& key) { return P::HasKey(key); })
        .Static("DeleteKey", [](const std::string& key) { return P::DeleteKey(key); })
        .Static("DeleteAll", [] { P::DeleteAll(); });
}

}  // namespace cove::detail
