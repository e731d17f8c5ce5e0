#pragma once
// Shared pieces of the folder's Lua bindings.
#include <any>
#include <string>

#include "base/ordered_map.h"
#include "net/http/http_mono.h"
#include "net/http/http_request.h"
#include "bridge/lua_bind.h"

namespace cove::net::detail {

// Scripts hand parameters over as an OrderedMap, which is a ParamMap.
using LuaParams = ParamMap;

// A script's value carried through std::any (a packet's ex1): the Lua value,
// or nil for anything else.
lua::Value LuaValueOf(const std::any& value);

// A packet callback that calls a Lua function; its failure is logged as the
// packet layer's "###### InvokeCallback: " line.
HttpMono::PacketCallback PacketCallbackFor(lua::Function fn);

template <typename C>
void BindHttpEnums(lua::Class<C>& cls) {
    cls.template Enum<HTTPMethods>("HTTPMethods", {{"Get", HTTPMethods::Get},
                                                   {"Head", HTTPMethods::Head},
                                                   {"Post", HTTPMethods::Post},
                                                   {"Put", HTTPMethods::Put},
                                                   {"Delete", HTTPMethods::Delete},
                                                   {"Patch", HTTPMethods::Patch}});
    cls.template Enum<HTTPRequestStates>("HTTPRequestStates",
                                         {{"Initial", HTTPRequestStates::Initial},
                                          {"Sending", HTTPRequestStates::Sending},
                                          {"Finished", HTTPRequestStates::Finished},
                                          {"Error", HTTPRequestStates::Error},
                                          {"RequestTimeout", HTTPRequestStates::RequestTimeout},
                                          {"GatewayTimeOut", HTTPRequestStates::GatewayTimeOut},
                                          {"TimedOut", HTTPRequestStates::TimedOut}});
}

void RegisterGameHttpBindings(lua_State* L);

}  // namespace cove::net::detail
