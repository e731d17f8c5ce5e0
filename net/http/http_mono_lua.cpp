// HttpMono for scripts:
//   HttpMono.Instance:SendToUC(30001, "/login", params, function(state, id, text, ext1) end)
//   HttpMono.Instance:SendToGS(40000, "/player/updateplayer", params, cb, replace)
//   HttpMono.Instance:SendToSDK(20001, "/x", HttpMono.HTTPMethods.Post, params, cb, ext1)
//   HttpMono.Instance:HTTPGet(url, function(failed, code, text) end)
//   HttpMono.Instance:HTTPPost(url, text, headers, function(failed, code, text) end)
// Scripts cannot hold a native step-wise task, so Get, GetFile, GetBytes and
// Post start theirs on the component, as HTTPGet and HTTPPost do.
#include "engine/lua_engine.h"
#include "net/http/detail/http_bindings.h"

namespace cove {

void RegisterNetHttpBindings(lua_State* L) {
    using net::HttpMono;
    using net::detail::LuaParams;
    using net::detail::PacketCallbackFor;
    using Map = std::optional<std::map<std::string, std::string>>;
    net::detail::RegisterGameHttpBindings(L);

    lua::BindComponentType<HttpMono>("HttpMono");
    auto mono = lua::Class<HttpMono>(L, "HttpMono");
    mono.Base<Component>()
        .Singleton([] { return HttpMono::Instance(); })
        .Method("Init", [](HttpMono& m) { m.Init(); })
        .Method("SendToUC",
                [](HttpMono&, int id, std::string url, LuaParams params, lua::Function cb, Map replace) {
                    HttpMono::SendToUC(id, url, std::move(params), PacketCallbackFor(std::move(cb)), std::move(replace));
                })
        .Method("SendToGS",
                [](HttpMono&, int id, std::string url, LuaParams params, lua::Function cb, Map replace) {
                    HttpMono::SendToGS(id, url, std::move(params), PacketCallbackFor(std::move(cb)), std::move(replace));
                })
        .Method("SendToSDK",
                [](HttpMono&, int id, std::string url, net::HTTPMethods method, LuaParams params, lua::Function cb,
                   lua::Value ext1) {
                    std::any extra;
                    if (ext1.Valid()) extra = std::move(ext1);
                    HttpMono::SendToSDK(id, url, method, std::move(params), PacketCallbackFor(std::move(cb)),
                                        std::move(extra));
                })
        .Method("Get", [](HttpMono& m, std::string url, HttpMono::TextCallback cb) {
            m.StartTask(HttpMono::Get(std::move(url), std::move(cb)));
        })
        .Method("GetFile", [](HttpMono& m, std::string url, int pathType, HttpMono::TextCallback cb) {
            m.StartTask(HttpMono::GetFile(std::move(url), pathType, std::move(cb)));
        })
        .Method("GetBytes", [](HttpMono& m, std::string url, int pathType, HttpMono::BytesCallback cb) {
            m.StartTask(HttpMono::GetBytes(std::move(url), pathType, std::move(cb)));
        })
        .Method("Post", [](HttpMono& m, std::string url, std::string bytes, Map headers, HttpMono::TextCallback cb) {
            m.StartTask(HttpMono::Post(std::move(url), std::move(bytes), std::move(headers), std::move(cb)));
        })
        .Method("HTTPGet", [](HttpMono& m, std::string url, HttpMono::TextCallback cb) { m.HTTPGet(std::move(url), std::move(cb)); })
        .Method("HTTPPost", [](HttpMono& m, std::string url, std::string text, Map headers, HttpMono::TextCallback cb) {
            m.HTTPPost(std::move(url), text, std::move(headers), std::move(cb));
        });
    net::detail::BindHttpEnums(mono);
}

}  // namespace cove
