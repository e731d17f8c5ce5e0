#include "net/http/http_request.h"

#include "core/log_man.h"
#include "net/http/http_queue.h"
#include "platform/web_client.h"

namespace cove::net {

// Carries the transfer thread's calls to the request, keeping it alive until
// the exchange has ended.
class HTTPRequest::Receiver : public WebObserver {
public:
    explicit Receiver(std::shared_ptr<HTTPRequest> request) : request_(std::move(request)) {}

    void OnHeaders(int status) override {
        headersSeen_ = true;
        request_->RespCallback(status);
    }
    void OnHeadersTimeout() override { request_->TimeoutCallback(true); }
    void OnBody(std::string_view bytes) override { request_->ReadCallBack(bytes); }
    void OnComplete(const WebTransfer& transfer) override {
        if (transfer.Result() == WebResult::Success) {
            request_->EndOfBody(transfer.Status());
        } else {
            request_->OnTransferFailed(transfer.Error(), headersSeen_, transfer.BytesSent());
        }
        request_.reset();
    }

private:
    std::shared_ptr<HTTPRequest> request_;
    bool headersSeen_ = false;
};

std::shared_ptr<HTTPRequest> HTTPRequest::Create(std::string url, HTTPMethods method, int timeoutMs,
                                                 Callback callback) {
    return std::shared_ptr<HTTPRequest>(new HTTPRequest(std::move(url), method, timeoutMs, std::move(callback)));
}

HTTPRequest::HTTPRequest(std::string url, HTTPMethods method, int timeoutMs, Callback callback)
    : m_Url(std::move(url)), m_Method(method), m_Timeout(timeoutMs), m_CallBack(std::move(callback)) {}

HTTPRequest::~HTTPRequest() = default;

bool HTTPRequest::AddHeader(const std::string& name, const std::string& value) {
    if (!m_HeaderDic) m_HeaderDic.emplace();
    return m_HeaderDic->emplace(name, value).second;
}

const char* HTTPRequest::HttpMethodType(HTTPMethods method) { return method == HTTPMethods::Post ? "POST" : "GET"; }

bool HTTPRequest::Send() {
    setStatusCode(HTTPRequestStates::Sending);
    WebRequestOptions options;
    options.url = m_Url;
    options.method = m_Method == HTTPMethods::Post ? WebMethod::Post : WebMethod::Get;
    options.headersTimeoutMs = m_Timeout > 0 ? m_Timeout : 0;
    options.stallTimeoutSeconds = kStallTimeoutSeconds;
    options.failOnNon2xx = true;
    options.keepBody = false;
    if (m_Proxy && !m_Proxy->first.empty()) {
        options.proxyHost = m_Proxy->first;
        options.proxyPort = m_Proxy->second;
    }
    if (m_ContentType) options.contentType = *m_ContentType;
    if (m_Range != -1) options.rangeFrom = m_Range;
    if (m_HeaderDic) {
        for (const auto& [name, value] : *m_HeaderDic) {
            if (name == "User-Agent") {
                options.userAgent = value;
            } else {
                options.headers.emplace_back(name, value);
            }
        }
    }
    // The body moves into the exchange: an empty one goes out with length 0.
    if (m_Method == HTTPMethods::Post) options.body = std::move(m_BufferSend);
    m_BufferSend.clear();

    std::string error;
    auto transfer = CurrentWebClient()->Start(std::move(options), std::make_shared<Receiver>(shared_from_this()),
                                                        &error);
    if (!transfer) {
        Fail("###### Send :", error);
        return false;
    }
    std::lock_guard lock(m_RequestLock);
    m_Request = std::move(transfer);
    return true;
}

void HTTPRequest::Stop() {
    std::lock_guard lock(m_RequestLock);
    if (m_Request) m_Request->Abort();
}

void HTTPRequest::Done() {
    m_Closed.store(true, std::memory_order_release);
    {
        std::lock_guard lock(m_RequestLock);
        if (m_Request && !m_Request->IsDone()) m_Request->Abort();
        m_Request.reset();
    }
    m_HeaderDic.reset();
}

void HTTPRequest::RespCallback(int status) {
    if (m_Closed.load(std::memory_order_acquire)) return;
    setStatusCode(status);
}

void HTTPRequest::TimeoutCallback(bool timedOut) {
    if (!timedOut || m_Closed.load(std::memory_order_acquire)) return;
    setStatusCode(HTTPRequestStates::TimedOut);
    CallBackToMain(ERR_EXCEPTION, "###### TimeoutCallback ! But Not abort", 1);
}

void HTTPRequest::ReadCallBack(std::string_view piece) {
    if (m_Closed.load(std::memory_order_acquire)) return;
    m_ReceiveStream.append(piece);
}

void HTTPRequest::EndOfBody(int status) {
    if (m_Closed.load(std::memory_order_acquire)) return;
    // Every reply is reported, even one shorter than 2 bytes, so that no
    // exchange ends without its callback.
    CallBackToMain(status, m_ReceiveStream, m_ReceiveStream.size(), 0);
    m_ReceiveStream.clear();
    m_ReceiveStream.shrink_to_fit();
}

void HTTPRequest::OnTransferFailed(const std::string& text, bool headersSeen, int64_t bytesSent) {
    if (m_Closed.load(std::memory_order_acquire)) return;
    if (headersSeen) {
        Fail("###### ReadCallBack :", text);
    } else if (m_Method == HTTPMethods::Post && bytesSent == 0) {
        Fail("###### GetRequestStreamCallBack :", text);
    } else {
        Fail("###### RespCallback :", text);
    }
}

void HTTPRequest::setStatusCode(int httpStatus) {
    switch (httpStatus) {
        case 200: setStatusCode(HTTPRequestStates::Finished); break;
        case 408: setStatusCode(HTTPRequestStates::RequestTimeout); break;
        case 504: setStatusCode(HTTPRequestStates::GatewayTimeOut); break;
        default: setStatusCode(HTTPRequestStates::Error); break;
    }
}

void HTTPRequest::CallBackToMain(int code, const std::string& content, int ctrl) {
    Queue(HTTPResponse::Failure(content, ctrl));
}

void HTTPRequest::CallBackToMain(int code, const std::string& content, size_t length, int ctrl) {
    Queue(HTTPResponse(code, content.substr(0, length), ctrl));
}

void HTTPRequest::Fail(std::string_view stepPrefix, const std::string& text) {
    CallBackToMain(ERR_EXCEPTION, text, 0);
    LogMan::Error(std::string(stepPrefix) + text);
}

void HTTPRequest::Queue(HTTPResponse response) {
    if (!m_CallBack) return;
    HttpQueue::shareSelf().Push(
        std::make_shared<HttpQueueData>(shared_from_this(), std::make_shared<HTTPResponse>(std::move(response)), m_CallBack));
}

}  // namespace cove::net
