// LanguageManager for scripts.
//   LanguageManager.Instance:GetLang(1022)      -- or "1022"
//   LanguageManager.Instance:GetLangFormat("2001", {"3", "5"})
//   LanguageManager.Instance:UpdateUILang(node)
#include "assets/language_manager.h"
#include "engine/lua_engine.h"
#include "bridge/lua_bind.h"

namespace cove::detail {

void BindLanguageManager(lua_State* L) {
    using M = LanguageManager;
    lua::Class<M>(L, "LanguageManager")
        .Singleton([] { return M::Instance(); })
        .Method("Init", [](M& m) { m.Init(); })
        // The integer form first, so that 1022 and "1022" both find their text;
        // a nil id reads as the empty one ("LangErr:null").
        .Overloads(
            "GetLang", lua::Overload([](M& m, int64_t id) { return m.GetLang(static_cast<int>(id)); }),
            lua::Overload([](M& m, std::optional<std::string> id) { return m.GetLang(id.value_or("")); }))
        .Method("GetLangFormat",
                [](M& m, std::optional<std::string> id, std::optional<std::vector<std::string>> keys) {
                    return m.GetLangFormat(id.value_or(""), keys.value_or(std::vector<std::string>{}));
                })
        .Method("UpdateUILang", [](M& m, Node* go) { m.UpdateUILang(go); })
        .Method("GetSystemLang", &M::GetSystemLang)
        .Method("GetLangName", [](const M& m) { return m.GetLangName(); })
        .Method("SetSystemLang", &M::SetSystemLang);
}

}  // namespace cove::detail
