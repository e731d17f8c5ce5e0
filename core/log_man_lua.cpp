// LogMan for scripts, and the core folder's registration function.
//   LogMan.Info("text")            -- appends "\n<script>:<line>.<function>(): " of the caller
//   LogMan.Info("text", false)     -- the message alone
//   LogMan.CurrentLogLevels = LogMan.LogLevel.ERROR | LogMan.LogLevel.CRITICAL
#include <lua.hpp>

#include "base/format.h"
#include "core/log_man.h"
#include "platform/services.h"
#include "bridge/lua_bind.h"

namespace cove {

namespace detail {
void BindAES(lua_State* L);
void BindXXTEA(lua_State* L);
void BindMD5Tools(lua_State* L);
void BindStorageManager(lua_State* L);
void BindPlayerPrefsEx(lua_State* L);
void BindRijndael(lua_State* L);
}  // namespace detail

namespace {

// Scripts' entries name the calling script function, in the same one-line
// "{0}.{1}(): " shape that native callers get, not the binding's C++ frame.
std::string ScriptCaller(lua_State* L) {
    lua_Debug ar{};
    if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "Sln", &ar)) return {};
    std::string where = ar.currentline > 0 ? Format("{0}:{1}", ar.short_src, ar.currentline) : ar.short_src;
    const char* function = ar.name ? ar.name : (std::string_view(ar.what) == "main" ? "main chunk" : "?");
    return Format("{0}.{1}(): ", where, function);
}

std::string WithScriptCaller(lua_State* L, const std::string& message, bool isShowStack) {
    if (!isShowStack) return message;
    return message + "\n" + ScriptCaller(L);
}

// The whole script stack, one frame a line.
std::string ScriptStack(lua_State* L) {
    luaL_traceback(L, L, nullptr, 1);
    std::string trace = lua_tostring(L, -1);
    lua_pop(L, 1);
    return trace;
}

int ToText(lua_State* L) {
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// Any value's text form: nil is the empty text, booleans and floats read as
// the runtime writes them ("True", "2", "1E+20"), everything else as
// tostring gives it (a failing __tostring gives its error instead of raising
// out of the binding).
std::string TextForm(lua_State* L, const lua::Value& value) {
    value.Push(L);
    const int type = lua_type(L, -1);
    if (type == LUA_TNIL || type == LUA_TBOOLEAN || (type == LUA_TNUMBER && !lua_isinteger(L, -1))) {
        std::string plain = type == LUA_TNIL       ? std::string()
                            : type == LUA_TBOOLEAN ? std::string(lua_toboolean(L, -1) ? "True" : "False")
                                                   : DoubleToString(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return plain;
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, &ToText);
    value.Push(L);
    const bool ok = lua_pcall(L, 1, 1, 0) == LUA_OK;
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    std::string out = text ? std::string(text, size) : std::string();
    lua_pop(L, 1);
    return ok ? out : "(tostring failed: " + out + ")";
}

using LevelFn = void (*)(const FormatArg&, bool, std::source_location);

// Level operations take any value: scripts log numbers, tables, nil.
template <LevelFn Fn>
void Level(lua_State* L, const lua::Value& message, std::optional<bool> isShowStack) {
    Fn(WithScriptCaller(L, TextForm(L, message), isShowStack.value_or(LogMan::ShowStack)), false,
       std::source_location::current());
}

}  // namespace

void RegisterCoreBindings(lua_State* L) {
    lua::Class<LogMan>(L, "LogMan")
        .Static("Debug", &Level<&LogMan::Debug>)
        .Static("Info", &Level<&LogMan::Info>)
        .Static("Warning", &Level<&LogMan::Warning>)
        .Static("Error", &Level<&LogMan::Error>)
        .Static("Critical", &Level<&LogMan::Critical>)
        .Static("LuaError",
                [](lua_State* L, const lua::Value& text) {
                    LogMan::Error(
                        WithScriptCaller(L, LogMan::DEF_STR_LUA_EX_ERR + TextForm(L, text), LogMan::ShowStack),
                        false);
                })
        .Static("Init", [] { LogMan::Init(Services::App().PersistentDataPath()); })
        .Static("Release", &LogMan::Release)
        // A script error has no exception object: its text stands for the
        // exception's message and the script stack for its trace.
        .Static("Except",
                [](lua_State* L, const lua::Value& ex, const lua::Value& message) {
                    const TracedError error(TextForm(L, ex), ScriptStack(L));
                    if (!message) LogMan::Except(error);
                    else LogMan::Except(error, TextForm(L, message));
                },
                lua::Defaults(lua::Value()))
        .Static("getStackInfo",
                [](lua_State* L, std::optional<bool> isShowStack) {
                    return isShowStack.value_or(LogMan::ShowStack) ? "\n" + ScriptCaller(L) : std::string();
                })
        .Static("GetStackInfo", [](lua_State* L) { return ScriptCaller(L); })
        .Static("ProcessExceptionReport",
                [](const std::string& message, const std::string& stackTrace, int type) {
                    LogMan::ProcessExceptionReport(message, stackTrace, static_cast<ConsoleMessageType>(type));
                })
        .Static("Log", [](const std::string& text, LogLevel level) { LogMan::Log(text, level); })
        .Static("GetLogs",
                [](std::optional<std::string> from, std::optional<std::string> to) {
                    std::optional<std::string_view> a, b;
                    if (from) a = *from;
                    if (to) b = *to;
                    return LogMan::GetLogs(a, b);
                })
        .Static("ReNameLogFile",
                [](const std::string& title, const std::string& time) { LogMan::ReNameLogFile(title, time); })
        .Static("ClearLog", &LogMan::ClearLog)
        .Static("LogRecord", &LogMan::LogRecord)
        .Static("GetStacksInfo", [](lua_State* L) { return ScriptStack(L); })
        .StaticProperty(
            "CurrentLogLevels", [] { return LogMan::CurrentLogLevels.load(); },
            [](int mask) { LogMan::CurrentLogLevels.store(mask); })
        .StaticProperty(
            "LogReport", [] { return LogMan::LogReport.load(); },
            [](bool on) { LogMan::LogReport.store(on); })
        .StaticProperty(
            "LogWrite", [] { return LogMan::LogWrite.load(); }, [](bool on) { LogMan::LogWrite.store(on); })
        .StaticProperty(
            "DEF_STR_LUA_LOG", [] { return LogMan::DEF_STR_LUA_LOG; },
            [](const std::string& text) { LogMan::DEF_STR_LUA_LOG = text; })
        .StaticProperty(
            "DEF_STR_LUA_EX_ERR", [] { return LogMan::DEF_STR_LUA_EX_ERR; },
            [](const std::string& text) { LogMan::DEF_STR_LUA_EX_ERR = text; })
        .Constant("DEF_NEW_RUN", std::string(LogMan::DEF_NEW_RUN))
        .Constant("DEF_END_RUN", std::string(LogMan::DEF_END_RUN))
        .Constant("ShowStack", LogMan::ShowStack)
        .Enum<LogLevel>("LogLevel", kLogLevelNames);
    detail::BindAES(L);
    detail::BindXXTEA(L);
    detail::BindMD5Tools(L);
    detail::BindStorageManager(L);
    detail::BindPlayerPrefsEx(L);
    detail::BindRijndael(L);
}

}  // namespace cove
