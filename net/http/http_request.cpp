#include "net/http/http_request.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

#include "core/log_man.h"
#include "net/http/http_queue.h"
#include "platform/web_client.h"

namespace cove::net {
namespace {

// The background thread that makes request bodies (see SetPostBytesMaker),
// one job at a time in the order they came. Created on first use and never
// destroyed: a job may still be queued when the process ends.
class BodyWorker {
public:
    static BodyWorker& Instance() {
        static BodyWorker* worker = new BodyWorker();
        return *worker;
    }

    void Add(std::function<void()> job) {
        {
            std::lock_guard guard(lock_);
            jobs_.push_back(std::move(job));
            if (!started_) {
                started_ = true;
                std::thread([this] { Loop(); }).detach();
            }
        }
        wake_.notify_one();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool started_ = false;
};

}  // namespace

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
    return std::shared_ptr<HTTPRequest>(
        new HTTPRequest(std::move(url), method, timeoutMs, std::move(callback)));
}

HTTPRequest::HTTPRequest(std::string url, HTTPMethods method, int timeoutMs, Callback callback)
    : m_Url(std::move(url)), m_Method(method), m_Timeout(timeoutMs), m_CallBack(std::move(callback)) {}

HTTPRequest::~HTTPRequest() = default;

bool HTTPRequest::AddHeader(const std::string& name, const std::string& value) {
    if (!m_HeaderDic) m_HeaderDic.emplace();
    return m_HeaderDic->emplace(name, value).second;
}

const char* HTTPRequest::HttpMethodType(HTTPMethods method) {
    return method == HTTPMethods::Post ? "POST" : "GET";
}

bool HTTPRequest::Send() {
    setStatusCode(HTTPRequestStates::Sending);
    if (!bodyMaker_) return StartTransfer();
    BodyWorker::Instance().Add([self = shared_from_this()] {
        if (self->closed_.load(std::memory_order_acquire)) return;
        try {
            self->m_BufferSend = self->bodyMaker_();
        } catch (const std::exception& e) {
            self->Fail("###### Send :", e.what());
            return;
        }
        self->bodyMaker_ = nullptr;
        self->StartTransfer();
    });
    return true;
}

void HTTPRequest::FailWithoutSending(const std::string& text) {
    setStatusCode(HTTPRequestStates::Error);
    CallBackToMain(ERR_EXCEPTION, text, 0);
}

bool HTTPRequest::StartTransfer() {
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
    std::unique_lock headerLock(requestLock_);
    if (m_HeaderDic) {
        for (const auto& [name, value] : *m_HeaderDic) {
            if (name == "User-Agent") {
                options.userAgent = value;
            } else {
                options.headers.emplace_back(name, value);
            }
        }
    }
    headerLock.unlock();
    // The body moves into the exchange: an empty one goes out with length 0.
    if (m_Method == HTTPMethods::Post) options.body = std::move(m_BufferSend);
    m_BufferSend.clear();

    std::string error;
    auto transfer =
        CurrentWebClient()->Start(std::move(options), std::make_shared<Receiver>(shared_from_this()), &error);
    if (!transfer) {
        Fail("###### Send :", error);
        return false;
    }
    std::lock_guard lock(requestLock_);
    m_Request = std::move(transfer);
    // A Stop or Done that came while the body was being made.
    if (stopRequested_.load(std::memory_order_acquire) || closed_.load(std::memory_order_acquire))
        m_Request->Abort();
    return true;
}

void HTTPRequest::Stop() {
    std::lock_guard lock(requestLock_);
    stopRequested_.store(true, std::memory_order_release);
    if (m_Request) m_Request->Abort();
}

void HTTPRequest::Done() {
    closed_.store(true, std::memory_order_release);
    {
        std::lock_guard lock(requestLock_);
        if (m_Request && !m_Request->IsDone()) m_Request->Abort();
        m_Request.reset();
        m_HeaderDic.reset();
    }
}

void HTTPRequest::RespCallback(int status) {
    if (closed_.load(std::memory_order_acquire)) return;
    setStatusCode(status);
}

void HTTPRequest::TimeoutCallback(bool timedOut) {
    if (!timedOut || closed_.load(std::memory_order_acquire)) return;
    setStatusCode(HTTPRequestStates::TimedOut);
    CallBackToMain(ERR_EXCEPTION, "###### TimeoutCallback ! But Not abort", 1);
}

void HTTPRequest::ReadCallBack(std::string_view piece) {
    if (closed_.load(std::memory_order_acquire)) return;
    m_ReceiveStream.append(piece);
}

void HTTPRequest::EndOfBody(int status) {
    if (closed_.load(std::memory_order_acquire)) return;
    // Every reply is reported, even one shorter than 2 bytes, so that no
    // exchange ends without its callback.
    CallBackToMain(status, m_ReceiveStream, m_ReceiveStream.size(), 0);
    m_ReceiveStream.clear();
    m_ReceiveStream.shrink_to_fit();
}

void HTTPRequest::OnTransferFailed(const std::string& text, bool headersSeen, int64_t bytesSent) {
    if (closed_.load(std::memory_order_acquire)) return;
    if (headersSeen) {
        // The status said the reply was coming; a body cut short is no success.
        setStatusCode(HTTPRequestStates::Error);
        Fail("###### ReadCallBack :", text);
    } else if (m_Method == HTTPMethods::Post && bytesSent == 0) {
        Fail("###### GetRequestStreamCallBack :", text);
    } else {
        Fail("###### RespCallback :", text);
    }
}

void HTTPRequest::setStatusCode(int httpStatus) {
    switch (httpStatus) {
        case 200:
            setStatusCode(HTTPRequestStates::Finished);
            break;
        case 408:
            setStatusCode(HTTPRequestStates::RequestTimeout);
            break;
        case 504:
            setStatusCode(HTTPRequestStates::GatewayTimeOut);
            break;
        default:
            setStatusCode(HTTPRequestStates::Error);
            break;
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
    HttpQueue::shareSelf().Push(std::make_shared<HttpQueueData>(
        shared_from_this(), std::make_shared<HTTPResponse>(std::move(response)), m_CallBack));
}

}  // namespace cove::net
