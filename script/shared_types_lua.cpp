// The runtime-wide enums as global tables, by the names scripts know them
// by: LogLevel.ERROR, HTTPRequestStates.Finished. The classes that use them
// carry the same tables (LogMan.LogLevel, HttpMono.HTTPRequestStates).
#include <lua.hpp>

#include <initializer_list>
#include <span>
#include <utility>

#include "core/log_level.h"
#include "net/http/http_request.h"
#include "script/detail/script_bindings.h"

namespace cove::detail {

namespace {

template <typename E>
void SetGlobalEnum(lua_State* L, const char* name, std::span<const std::pair<const char*, E>> members) {
    lua_createtable(L, 0, static_cast<int>(members.size()));
    for (auto& [member, value] : members) {
        lua_pushinteger(L, static_cast<lua_Integer>(value));
        lua_setfield(L, -2, member);
    }
    lua_setglobal(L, name);
}

}  // namespace

void BindSharedEnums(lua_State* L) {
    SetGlobalEnum<LogLevel>(L, "LogLevel", kLogLevelNames);
    using S = net::HTTPRequestStates;
    static constexpr std::pair<const char*, S> kStates[] = {
        {"Initial", S::Initial},
        {"Sending", S::Sending},
        {"Finished", S::Finished},
        {"Error", S::Error},
        {"RequestTimeout", S::RequestTimeout},
        {"GatewayTimeOut", S::GatewayTimeOut},
        {"TimedOut", S::TimedOut}};
    SetGlobalEnum<S>(L, "HTTPRequestStates", kStates);
}

}  // namespace cove::detail
