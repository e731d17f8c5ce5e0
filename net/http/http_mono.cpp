#include "net/http/http_mono.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "base/console.h"
#include "core/log_man.h"
#include "net/http/game_http.h"
#include "platform/services.h"

namespace cove::net {

COVE_REGISTER_COMPONENT(HttpMono) {}

namespace {

// Notes that the reply headers did not come in time (on the client's thread).
class HeadersWatch : public WebObserver {
public:
    void OnHeadersTimeout() override { timedOut_.store(true, std::memory_order_release); }
    bool TimedOut() const { return timedOut_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> timedOut_{false};
};

// Aborts the exchange when the task ends before it did (a stopped task).
struct AbortUnlessDone {
    std::shared_ptr<WebTransfer> transfer;
    ~AbortUnlessDone() {
        if (transfer && !transfer->IsDone()) transfer->Abort();
    }
};

}  // namespace

void HttpMono::Init() {
    LogMan::Info("****** HttpMono Win");
    if (!GameHttp::Instance()->Init())
        LogMan::Error("###### HttpMono Init: the URL table is incomplete: " +
                      GameHttp::Instance()->InitError());
}

void HttpMono::Update() {
    GameHttp::Instance()->onUpdateMainThread();
}

void HttpMono::SendRoute(int packetId, const std::string& url, HTTPMethods method, ParamMap param,
                         PacketCallback callback, Replacements replaceParam, bool isZip, std::any ext1) {
    auto packet = std::make_shared<HttpPacket>();
    packet->Id = packetId;
    packet->Url = url;
    packet->Method = method;
    packet->Params = std::move(param);
    packet->ReplaceParams = std::move(replaceParam);
    packet->IsZip = isZip;
    packet->ex1 = std::move(ext1);
    // The packet's own callback sees the packet through a weak reference:
    // GameHttp holds the packet while it runs, and a strong one would keep
    // the packet alive through itself.
    std::weak_ptr<const HttpPacket> weak = packet;
    packet->CallBack = [callback = std::move(callback), weak](HTTPRequest& request, HTTPResponse& response) {
        if (auto held = weak.lock()) InvokeCallback(request, response, callback, *held);
    };
    GameHttp::Instance()->SendHttpPacket(packet);
}

void HttpMono::SendToUC(int packetId, const std::string& url, ParamMap param, PacketCallback callback,
                        Replacements replaceParam) {
    SendRoute(packetId, url, HTTPMethods::Get, std::move(param), std::move(callback), std::move(replaceParam),
              false, {});
}

void HttpMono::SendToGS(int packetId, const std::string& url, ParamMap param, PacketCallback callback,
                        Replacements replaceParam) {
    SendRoute(packetId, url, HTTPMethods::Post, std::move(param), std::move(callback),
              std::move(replaceParam), true, {});
}

void HttpMono::SendToSDK(int packetId, const std::string& url, HTTPMethods method, ParamMap param,
                         PacketCallback callback, std::any ext1) {
    SendRoute(packetId, url, method, std::move(param), std::move(callback), std::nullopt, false,
              std::move(ext1));
}

void HttpMono::InvokeCallback(HTTPRequest& request, HTTPResponse& response, const PacketCallback& callback,
                              const HttpPacket& packet) {
    if (!callback) return;
    try {
        // A body that failed after its status came is an Error with the
        // failure's text; other failures keep their state and empty text.
        const HTTPRequestStates state = request.State();
        const bool failedAsError =
            response.StatusCode() == HTTPResponse::ERR_EXCEPTION && state == HTTPRequestStates::Error;
        const std::string& text = failedAsError && response.Error() ? *response.Error() : response.GetUTF8();
        callback(static_cast<int>(state), packet.Id, text, packet.ex1);
    } catch (const std::exception& e) {
        LogMan::Error(std::string("###### InvokeCallback: ") + e.what());
    }
}

std::string HttpMono::LocalPathUrl(const std::string& url, int pathType) {
    std::string platform = Services::App().PlatformName();
    // By platform name: "iOS" reads every location as a "file://" URL,
    // "Android" the persistent one (path type 0); any other path is a plain file.
    if (platform == "iOS") return "file://" + url;
    if (pathType == 0 && platform == "Android") return "file://" + url;
    return url;
}

Task HttpMono::Fetch(WebRequestOptions options, StepLimits limits, bool asBytes,
                     std::function<void(int, int64_t, const std::string&)> callback) {
    options.headersTimeoutMs = std::max(0, limits.headersTimeoutMs);
    options.stallTimeoutSeconds = std::max(0, limits.stallTimeoutSeconds);
    auto watch = std::make_shared<HeadersWatch>();
    std::string error;
    auto transfer = CurrentWebClient()->Start(std::move(options), watch, &error);
    if (!transfer) {
        if (callback) callback(1, 0, error);
        co_return;
    }
    AbortUnlessDone guard{transfer};
    // The guard keeps the transfer alive; the condition holds only plain
    // pointers, since GCC 12 may destroy a co_await operand's captures twice.
    const WebTransfer* pending = transfer.get();
    const HeadersWatch* headers = watch.get();
    co_await WaitUntil{[pending, headers] { return pending->IsDone() || headers->TimedOut(); }};
    if (!transfer->IsDone()) {
        transfer->Abort();
        if (callback)
            callback(1, 0, "No reply headers within " + std::to_string(limits.headersTimeoutMs) + " ms");
        co_return;
    }
    if (!callback) co_return;
    if (transfer->Result() == WebResult::Success) {
        callback(0, transfer->Status(), asBytes ? transfer->Body() : transfer->Text());
    } else {
        callback(1, transfer->Status(), transfer->Error());
    }
}

Task HttpMono::Get(std::string url, TextCallback callback, StepLimits limits) {
    WebRequestOptions options;
    options.url = std::move(url);
    return Fetch(std::move(options), limits, false, std::move(callback));
}

Task HttpMono::GetFile(std::string url, int pathType, TextCallback callback, StepLimits limits) {
    WebRequestOptions options;
    options.url = LocalPathUrl(url, pathType);
    Console::Log("****** GetFile: \n" + options.url);
    return Fetch(std::move(options), limits, false, std::move(callback));
}

Task HttpMono::GetBytes(std::string url, int pathType, BytesCallback callback, StepLimits limits) {
    WebRequestOptions options;
    options.url = LocalPathUrl(url, pathType);
    Console::Log("****** GetBytes: \n" + options.url);
    return Fetch(std::move(options), limits, true, std::move(callback));
}

Task HttpMono::Post(std::string url, std::string postBytes, Headers headers, TextCallback callback,
                    StepLimits limits) {
    WebRequestOptions options;
    options.url = std::move(url);
    options.method = WebMethod::Post;
    options.body = std::move(postBytes);
    if (headers) {
        for (auto& [name, value] : *headers) options.headers.emplace_back(name, value);
    }
    return Fetch(std::move(options), limits, false, std::move(callback));
}

void HttpMono::HTTPGet(std::string url, TextCallback callback) {
    StartTask(Get(std::move(url), std::move(callback)));
}

void HttpMono::HTTPPost(std::string url, const std::string& strMsg, Headers headers, TextCallback callback) {
    StartTask(Post(std::move(url), strMsg, std::move(headers), std::move(callback)));
}

}  // namespace cove::net
