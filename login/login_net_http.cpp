#include "login/login_net_http.h"

#include "base/console.h"
#include "base/format.h"
#include "login/login_sdk_manager.h"
#include "login/login_utility.h"
#include "net/http/credential_mask.h"
#include "net/http/http_packet.h"
#include "platform/web_client.h"

namespace cove {

COVE_REGISTER_COMPONENT(LoginNet_Http) {
    type.Field("pid", &LoginNet_Http::pid).Field("ext", &LoginNet_Http::ext);
}

namespace {

// Aborts the exchange when the task ends before it did.
struct AbortUnlessDone {
    std::shared_ptr<WebTransfer> transfer;
    ~AbortUnlessDone() {
        if (transfer && !transfer->IsDone()) transfer->Abort();
    }
};

// The recovery code lets whoever holds it set a new password: it is masked
// with the credentials.
std::string MaskedQuery(const net::ParamMap& params) {
    net::ParamMap shown = params;
    if (std::string* code = shown.Find("code")) *code = std::string(net::kCredentialMask);
    net::HttpPacket packet;
    packet.Method = net::HTTPMethods::Get;
    return packet.EncodeParams(shown, true);
}

}  // namespace

const std::map<int, std::string>& LoginNet_Http::UrlPath() {
    static const std::map<int, std::string> paths = {
        {register_, "/register"},    {login, "/login"},     {resetpass, "/resetpass"},
        {findmypass, "/findmypass"}, {binding, "/binding"},
    };
    return paths;
}

std::string LoginNet_Http::BuildUrl(int url, net::ParamMap& param) {
    const LoginSDKManager* sdk = LoginSDKManager::Instance();
    std::string head = sdk ? sdk->URL_HEAD : std::string();
    if (!param.Contains("version")) param.Set("version", sdk ? sdk->SDK_VERSION : std::string());
    if (!param.Contains("channel")) param.Set("channel", sdk ? sdk->SDK_Channel : std::string());
    if (!param.Contains("timestamp")) param.Set("timestamp", std::to_string(LoginUtility::GetTimeStamp()));
    if (url == register_ && !param.Contains("lang")) param.Set("lang", "");
    if (!param.Contains("sig"))
        param.Set("sig", LoginUtility::GetPacketSign(param, sdk ? sdk->SDK_Secret : std::string()));
    auto path = UrlPath().find(url);
    return head + (path == UrlPath().end() ? std::string() : path->second) +
           LoginUtility::TranslateData(param);
}

void LoginNet_Http::SendToSDK(int url, std::optional<net::ParamMap> param, Callback callback, int ext) {
    if (!param) return;
    pid = url;
    this->ext = ext;
    this->callback = std::move(callback);
    ++request_;
    std::string fullUrl = BuildUrl(url, *param);
    auto path = UrlPath().find(url);
    const LoginSDKManager* sdk = LoginSDKManager::Instance();
    Console::Log("GetRequest SendToSDK url =>" + (sdk ? sdk->URL_HEAD : std::string()) +
                 (path == UrlPath().end() ? std::string() : path->second) + MaskedQuery(*param));
    GetRequest(fullUrl);
}

void LoginNet_Http::GetRequest(const std::string& url) {
    StartTask(Fetch(url, request_));
}

Task LoginNet_Http::Fetch(std::string url, uint64_t request) {
    WebRequestOptions options;
    options.url = std::move(url);
    std::string error;
    auto transfer = CurrentWebClient()->Start(std::move(options), nullptr, &error);
    if (!transfer) {
        Console::Warning("###### Send :" + error);
        Deliver(request, -1, error);
        co_return;
    }
    AbortUnlessDone guard{transfer};
    const WebTransfer* pending = transfer.get();
    co_await WaitUntil{[pending] { return pending->IsDone(); }};
    if (transfer->Result() == WebResult::Success) {
        std::string reply = transfer->Text();
        Console::Log(net::MaskCredentialMembers(reply));
        Deliver(request, 200, reply);
    } else {
        Deliver(request, -1, transfer->Error());
    }
}

void LoginNet_Http::Deliver(uint64_t request, int code, const std::string& content) {
    if (request != request_) {
        Console::Log("****** LoginNet_Http: the answer to a replaced request is dropped");
        return;
    }
    HttpResponse(code, content);
}

void LoginNet_Http::HttpResponse(int code, const std::string& content) {
    if (!callback) return;
    Callback take = std::move(callback);
    callback = nullptr;
    take(code, pid, content, ext);
}

void LoginNet_Http::Start_Invoke(double retryDelay, std::function<void()> action) {
    StartTask(Invoke_Request(retryDelay, std::move(action)));
}

Task LoginNet_Http::Invoke_Request(double retryDelay, std::function<void()> action) {
    Console::Log("延时 " + Format("{0}", retryDelay) + " 秒执行方法");
    co_await WaitSeconds{retryDelay};
    if (action) action();
}

}  // namespace cove
