#pragma once
// The HTTP entry point for scripts and start-up code: a scene component that
// delivers one finished game request per frame, three one-call routes into
// the game packet layer, and step-wise plain GET and POST on the web client.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/task.h"
#include "engine/mono_singleton.h"
#include "net/http/http_packet.h"
#include "platform/web_client.h"

namespace cove::net {

// Limits of one step-wise exchange of HttpMono; 0 turns one off. The
// defaults are the game packets' limits.
struct HttpStepLimits {
    // No reply headers this long after the start: the task fails.
    int headersTimeoutMs = 30000;
    // No byte moving for this long: the task fails.
    int stallTimeoutSeconds = 300;
};

class HttpMono : public MonoSingleton<HttpMono> {
    COVE_COMPONENT(HttpMono)

public:
    // (state, packet id, reply text or empty, the packet's ext1)
    using PacketCallback = std::function<void(int, int64_t, const std::string&, const std::any&)>;
    // (failed, response code, reply text or error text)
    using TextCallback = std::function<void(int, int64_t, const std::string&)>;
    // (failed, response code, reply bytes or error text)
    using BytesCallback = std::function<void(int, int64_t, const std::string&)>;
    using Headers = std::optional<std::map<std::string, std::string>>;
    using Replacements = std::optional<std::map<std::string, std::string>>;

    using StepLimits = HttpStepLimits;

    // Logs "****** HttpMono Win" and builds the game URL table. An
    // incomplete table is logged at ERROR with its reason (also in
    // GameHttp::InitError); packets for a missing entry then fail with it.
    void Init() override;

    // The routes only build a packet and send it, so they are class-level and
    // safe from the background worker (game data storage uploads from there).
    // A signed GET.
    static void SendToUC(int packetId, const std::string& url, ParamMap param, PacketCallback callback,
                         Replacements replaceParam = std::nullopt);
    // A signed, compressed POST.
    static void SendToGS(int packetId, const std::string& url, ParamMap param, PacketCallback callback,
                         Replacements replaceParam = std::nullopt);
    // A packet with the given method; ext1 comes back to the callback.
    static void SendToSDK(int packetId, const std::string& url, HTTPMethods method, ParamMap param,
                          PacketCallback callback, std::any ext1 = {});
    // Adapts the completion of `packet` to a packet callback.
    static void InvokeCallback(HTTPRequest& request, HTTPResponse& response, const PacketCallback& callback,
                               const HttpPacket& packet);

    // Step-wise tasks; the caller runs them. Each calls back once, on the
    // main thread, and a task stopped early aborts its request. A limit that
    // runs out fails the task (failed = 1, code 0 for the headers limit).
    static Task Get(std::string url, TextCallback callback, StepLimits limits = {});
    // pathType 0 marks a local path, fetched through "file://" where the
    // platform keeps local data as files; other values take a ready URL.
    static Task GetFile(std::string url, int pathType, TextCallback callback, StepLimits limits = {});
    static Task GetBytes(std::string url, int pathType, BytesCallback callback, StepLimits limits = {});
    static Task Post(std::string url, std::string postBytes, Headers headers, TextCallback callback,
                     StepLimits limits = {});
    // Start Get / Post as tasks of this component.
    void HTTPGet(std::string url, TextCallback callback);
    void HTTPPost(std::string url, const std::string& strMsg, Headers headers, TextCallback callback);

    // The URL GetFile and GetBytes fetch for `url` and `pathType`.
    static std::string LocalPathUrl(const std::string& url, int pathType);

protected:
    void Update() override;

private:
    static Task Fetch(WebRequestOptions options, StepLimits limits, bool asBytes,
                      std::function<void(int, int64_t, const std::string&)> callback);
    static void SendRoute(int packetId, const std::string& url, HTTPMethods method, ParamMap param,
                          PacketCallback callback, Replacements replaceParam, bool isZip, std::any ext1);
};

}  // namespace cove::net
