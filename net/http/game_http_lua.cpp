// GameHttp, HttpPacket and HTTPResponse for scripts:
//   local p = HttpPacket.New()
//   p.Id = 30002; p.Url = "/debug/vercheckperfile"; p.Method = GameHttp.HTTPMethods.Get
//   p.Params = {version = "1.0.3"}            -- an OrderedMap keeps the order
//   p.CallBack = function(state, response) print(state, response.StatusCode, response:GetUTF8()) end
//   GameHttp.Instance:SendHttpPacket(p)
//   GameHttp.Instance.Token = token           -- Version, Token, Lang, UIdx, UrlConfig
// A script's packet callback receives the request's state and an owned copy
// of the report (a request is released once its callback has run).
#include <optional>

#include "core/log_man.h"
#include "net/http/detail/http_bindings.h"
#include "net/http/game_http.h"

namespace cove::net::detail {

lua::Value LuaValueOf(const std::any& value) {
    const lua::Value* held = std::any_cast<lua::Value>(&value);
    return held ? *held : lua::Value();
}

HttpMono::PacketCallback PacketCallbackFor(lua::Function fn) {
    if (!fn.Valid()) return nullptr;
    return [fn = std::move(fn)](int state, int64_t packetId, const std::string& text, const std::any& ext1) {
        lua::CallResult result = fn.Call(state, packetId, text, LuaValueOf(ext1));
        if (!result.ok) LogMan::Error("###### InvokeCallback: " + result.Describe());
    };
}

namespace {

HTTPRequest::Callback RequestCallbackFor(lua::Function fn) {
    if (!fn.Valid()) return nullptr;
    return [fn = std::move(fn)](HTTPRequest& request, HTTPResponse& response) {
        lua::CallResult result = fn.Call(static_cast<int>(request.State()), response);
        if (!result.ok) LogMan::Error("###### OnRequestFinish: " + result.Describe());
    };
}

// Where a method's first argument after the object sits on the stack.
constexpr int kParamsArg = 2;

// Writes the values `filled` gained over `given` into the table at `index`
// (a plain table or an OrderedMap), by raw access.
void WriteFilledValues(lua_State* L, int index, const ParamMap& given, const ParamMap& filled) {
    if (!lua_istable(L, index)) return;
    const bool ordered = lua::detail::IsOrderedMap(L, index);
    for (const auto& [key, value] : filled) {
        const std::string* before = given.Find(key);
        if (before && *before == value) continue;
        if (ordered) {
            lua_pushlstring(L, value.data(), value.size());
            lua::detail::OrderedMapSet(L, index, key);
        } else {
            lua_pushlstring(L, key.data(), key.size());
            lua_pushlstring(L, value.data(), value.size());
            lua_rawset(L, index);
        }
    }
}

void BindResponse(lua_State* L) {
    lua::Class<HTTPResponse>(L, "HTTPResponse")
        .Property("StatusCode", [](HTTPResponse& r) { return r.StatusCode(); })
        .Property("Control", [](HTTPResponse& r) { return r.Control(); })
        .Property("Error", [](HTTPResponse& r) { return r.Error(); })
        .Property("Data", [](HTTPResponse& r) { return r.Data(); })
        .Property("IsSuccess", [](HTTPResponse& r) { return r.IsSuccess(); })
        .Method("GetUTF8", [](HTTPResponse& r) { return r.GetUTF8(); });
}

void BindPacket(lua_State* L) {
    lua::Class<HttpPacket>(L, "HttpPacket")
        .Constructor<>()
        .Field("Id", &HttpPacket::Id)
        .Field("Url", &HttpPacket::Url)
        .Field("IsZip", &HttpPacket::IsZip)
        .Field("ShowLog", &HttpPacket::ShowLog)
        .Field("Lock", &HttpPacket::Lock)
        .Field("Name", &HttpPacket::Name)
        .Field("ReplaceParams", &HttpPacket::ReplaceParams)
        .Property(
            "Method", [](HttpPacket& p) { return p.Method; }, [](HttpPacket& p, HTTPMethods m) { p.Method = m; })
        .Property(
            "Params", [](HttpPacket& p) { return p.Params; },
            [](HttpPacket& p, LuaParams params) { p.Params = std::move(params); })
        .Property(
            "ex1", [](HttpPacket& p) { return LuaValueOf(p.ex1); }, [](HttpPacket& p, lua::Value v) { p.ex1 = v; })
        .Property(
            "ex2", [](HttpPacket& p) { return LuaValueOf(p.ex2); }, [](HttpPacket& p, lua::Value v) { p.ex2 = v; })
        .Property(
            "ex3", [](HttpPacket& p) { return LuaValueOf(p.ex3); }, [](HttpPacket& p, lua::Value v) { p.ex3 = v; })
        .Property(
            "CallBack", [](HttpPacket& p) { return p.CallBack != nullptr; },
            [](HttpPacket& p, lua::Function fn) { p.CallBack = RequestCallbackFor(std::move(fn)); })
        .Method("IsVaild", &HttpPacket::IsVaild)
        .Method("GetChannelType", &HttpPacket::GetChannelType)
        .Method("TranslateData", &HttpPacket::TranslateData);
}

}  // namespace

void RegisterGameHttpBindings(lua_State* L) {
    BindResponse(L);
    BindPacket(L);
    auto http = lua::Class<GameHttp>(L, "GameHttp");
    http.Singleton([] { return GameHttp::Instance(); })
        .Method("Init", [](GameHttp& g) { return g.Init(); })
        .Method("onUpdateMainThread", &GameHttp::onUpdateMainThread)
        .Method("AddUrl", &GameHttp::AddUrl)
        // The packet is sent as a copy: the script's object keeps its own fields.
        .Method("SendHttpPacket", [](GameHttp& g, HttpPacket& p) { g.SendHttpPacket(std::make_shared<HttpPacket>(p)); })
        // Fills the script's table in place and also returns the filled map;
        // without a table it does nothing (and returns nil).
        .Method("AddDeviceParams",
                [](GameHttp&, std::optional<ParamMap> params, lua_State* L) {
                    if (!params) return params;
                    const ParamMap given = *params;
                    GameHttp::AddDeviceParams(&*params);
                    WriteFilledValues(L, kParamsArg, given, *params);
                    return params;
                })
        // nil clears a text (an unset text is sent empty), so that the shell's
        // token (nil before one is stored) passes straight through.
        .Property("Version", &GameHttp::Version,
                  [](GameHttp& g, std::optional<std::string> v) { g.SetVersion(v.value_or("")); })
        .Property("Token", &GameHttp::Token,
                  [](GameHttp& g, std::optional<std::string> v) { g.SetToken(v.value_or("")); })
        .Property("Lang", &GameHttp::Lang,
                  [](GameHttp& g, std::optional<std::string> v) { g.SetLang(v.value_or("")); })
        .Property("UrlConfig", &GameHttp::UrlConfig,
                  [](GameHttp& g, std::optional<std::string> v) { g.SetUrlConfig(v.value_or("")); })
        .Property("UIdx", &GameHttp::UIdx, &GameHttp::SetUIdx);
    BindHttpEnums(http);
}

}  // namespace cove::net::detail
