// The runtime-wide enums as global tables, by the names scripts know them
// by: LogLevel.ERROR, HTTPRequestStates.Finished. The classes that use them
// carry the same tables (LogMan.LogLevel, HttpMono.HTTPRequestStates).
#include <lua.hpp>

#include <initializer_list>
#include <utility>

#include "core/log_level.h"
#include "net/http/http_request.h"
#include "script/detail/script_bindings.h"

namespace cove::detail {

namespace {

template <typename E>
void SetGlobalEnum(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, E>> members) {
    lua_createtable(L, 0, static_cast<int>(members.size()));
    for (auto& [member, value] : members) {
        lua_pushinteger(L, static_cast<lua_Integer>(value));
        lua_setfield(L, -2, member);
    }
    lua_setglobal(L, name);
}

}  // namespace

void BindSharedEnums(lua_State* L) {
    SetGlobalEnum<LogLevel>(L, "LogLevel",
                            {{"NONE", LogLevel::NONE},
                             {"DEBUG", LogLevel::DEBUG},
                             {"INFO", LogLevel::INFO},
                             {"WARNING", LogLevel::WARNING},
                             {"ERROR", LogLevel::ERROR},
                             {"EXCEPT", LogLevel::EXCEPT},
                             {"CRITICAL", LogLevel::CRITICAL}});
    using S = net::HTTPRequestStates;
    SetGlobalEnum<S>(L, "HTTPRequestStates",
                     {{"Initial", S::Initial},
                      {"Sending", S::Sending},
                      {"Finished", S::Finished},
                      {"Error", S::Error},
                      {"RequestTimeout", S::RequestTimeout},
                      {"GatewayTimeOut", S::GatewayTimeOut},
                      {"TimedOut", S::TimedOut}});
}

}  // namespace cove::detail
