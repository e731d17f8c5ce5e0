// LogMan for scripts, and the core folder's registration function.
//   LogMan.Info("text", true)      -- true appends the script's stack
//   LogMan.CurrentLogLevels = LogMan.LogLevel.ERROR | LogMan.LogLevel.CRITICAL
#include <lua.hpp>

#include "core/log_man.h"
#include "script/lua_bind.h"

namespace cove {

namespace detail {
void BindAES(lua_State* L);
void BindXXTEA(lua_State* L);
void BindMD5Tools(lua_State* L);
void BindStorageManager(lua_State* L);
void BindPlayerPrefsEx(lua_State* L);
}  // namespace detail

namespace {

// Scripts' entries carry the script's stack, not the binding's C++ caller.
std::string WithScriptStack(lua_State* L, const std::string& message, bool isShowStack) {
    if (!isShowStack) return message;
    luaL_traceback(L, L, nullptr, 1);
    std::string trace = lua_tostring(L, -1);
    lua_pop(L, 1);
    return message + "\n" + trace;
}

using LevelFn = void (*)(const FormatArg&, bool, std::source_location);

template <LevelFn Fn>
void Level(lua_State* L, const std::string& message, std::optional<bool> isShowStack) {
    Fn(WithScriptStack(L, message, isShowStack.value_or(false)), false, std::source_location::current());
}

}  // namespace

void RegisterCoreBindings(lua_State* L) {
    lua::Class<LogMan>(L, "LogMan")
        .Static("Debug", &Level<&LogMan::Debug>)
        .Static("Info", &Level<&LogMan::Info>)
        .Static("Warning", &Level<&LogMan::Warning>)
        .Static("Error", &Level<&LogMan::Error>)
        .Static("Critical", &Level<&LogMan::Critical>)
        .Static("LuaError", [](const std::string& text) { LogMan::LuaError(text); })
        .Static("Log", [](const std::string& text, LogLevel level) { LogMan::Log(text, level); })
        .Static("GetLogs", [](std::optional<std::string> from, std::optional<std::string> to) {
            std::optional<std::string_view> a, b;
            if (from) a = *from;
            if (to) b = *to;
            return LogMan::GetLogs(a, b);
        })
        .Static("ReNameLogFile", [](const std::string& title, const std::string& time) { LogMan::ReNameLogFile(title, time); })
        .Static("ClearLog", &LogMan::ClearLog)
        .Static("LogRecord", &LogMan::LogRecord)
        .Static("GetStacksInfo", [](lua_State* L) { return WithScriptStack(L, "", true).substr(1); })
        .StaticProperty("CurrentLogLevels", [] { return LogMan::CurrentLogLevels.load(); },
                        [](int mask) { LogMan::CurrentLogLevels.store(mask); })
        .StaticProperty("LogReport", [] { return LogMan::LogReport.load(); }, [](bool on) { LogMan::LogReport.store(on); })
        .StaticProperty("LogWrite", [] { return LogMan::LogWrite.load(); }, [](bool on) { LogMan::LogWrite.store(on); })
        .Enum<LogLevel>("LogLevel", {{"NONE", LogLevel::NONE},
                                     {"DEBUG", LogLevel::DEBUG},
                                     {"INFO", LogLevel::INFO},
                                     {"WARNING", LogLevel::WARNING},
                                     {"ERROR", LogLevel::ERROR},
                                     {"EXCEPT", LogLevel::EXCEPT},
                                     {"CRITICAL", LogLevel::CRITICAL}});
    detail::BindAES(L);
    detail::BindXXTEA(L);
    detail::BindMD5Tools(L);
    detail::BindStorageManager(L);
    detail::BindPlayerPrefsEx(L);
}

}  // namespace cove
