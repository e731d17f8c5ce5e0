#pragma once
// One HTTP exchange on the platform's web client, reported through HttpQueue
// so that its callback runs on the main thread: a data report with the whole
// body, a failure report with a text, and (when no headers arrive within the
// time-out) an extra time-out report that leaves the exchange running.
#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/http/http_response.h"

namespace cove {
class WebTransfer;
}

namespace cove::net {

enum class HTTPMethods : int { Get = 0, Head = 1, Post = 2, Put = 3, Delete = 4, Patch = 5 };

enum class HTTPRequestStates : int {
    Initial = 0,
    Sending = 1,
    Finished = 2,
    Error = 3,
    RequestTimeout = 4,
    GatewayTimeOut = 5,
    TimedOut = 6,
};

class HTTPRequest : public std::enable_shared_from_this<HTTPRequest> {
public:
    // Receives every report, on the main thread.
    using Callback = std::function<void(HTTPRequest&, HTTPResponse&)>;

    static constexpr int ERR_EXCEPTION = HTTPResponse::ERR_EXCEPTION;
    // A body stalled this long (no byte moving) fails the exchange.
    static constexpr int kStallTimeoutSeconds = 300;

    // Requests are shared with the transfer thread and the queue.
    static std::shared_ptr<HTTPRequest> Create(std::string url, HTTPMethods method, int timeoutMs,
                                               Callback callback);
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    // False (and nothing added) when a header of that name is already set.
    bool AddHeader(const std::string& name, const std::string& value);
    void SetContentType(std::string contentType) { m_ContentType = std::move(contentType); }
    void SetPostBytes(std::string data) { m_BufferSend = std::move(data); }
    // The POST body is made by `make` on a background thread when Send runs,
    // and the exchange starts once it is ready: work such as compressing a
    // large body stays off the sender's thread.
    void SetPostBytesMaker(std::function<std::string()> make) { bodyMaker_ = std::move(make); }
    void SetProxy(std::string ip, int port) { m_Proxy = std::make_pair(std::move(ip), port); }
    // Ask for the bytes from `from` to the end; -1 asks for the whole resource.
    void SetRange(int from) { m_Range = from; }

    std::any& UserData() { return userData_; }
    void SetUserData(std::any value) { userData_ = std::move(value); }
    HTTPRequestStates State() const { return m_State.load(std::memory_order_acquire); }
    int Index() const { return _index; }
    void SetIndex(int index) { _index = index; }
    const std::string& Url() const { return m_Url; }
    HTTPMethods Method() const { return m_Method; }

    // "POST" for Post, "GET" for every other method.
    static const char* HttpMethodType(HTTPMethods method);

    // Starts the exchange from the caller's thread. False when it could not
    // be set up; that failure has then been reported and logged. With a body
    // maker the set-up happens on the background thread, so Send returns
    // true and a failure arrives as a report.
    bool Send();
    // Reports a failure without sending anything: state Error, one failure
    // report with `text` (a packet that has nowhere to go).
    void FailWithoutSending(const std::string& text);
    // Aborts the pending exchange, which then fails with an ordinary report.
    void Stop();
    // Releases the request once its final report has been handled.
    void Done();

    class Receiver;

private:
    HTTPRequest(std::string url, HTTPMethods method, int timeoutMs, Callback callback);

    bool StartTransfer();

    // The steps of the exchange, run on the transfer thread.
    void RespCallback(int status);
    void TimeoutCallback(bool timedOut);
    void ReadCallBack(std::string_view piece);
    void EndOfBody(int status);
    void OnTransferFailed(const std::string& text, bool headersSeen, int64_t bytesSent);

    void setStatusCode(int httpStatus);
    void setStatusCode(HTTPRequestStates state) { m_State.store(state, std::memory_order_release); }
    void CallBackToMain(int code, const std::string& content, int ctrl);
    void CallBackToMain(int code, const std::string& content, size_t length, int ctrl);
    void Fail(std::string_view stepPrefix, const std::string& text);
    void Queue(HTTPResponse response);

    std::string m_Url;
    HTTPMethods m_Method;
    int m_Range = -1;
    int m_Timeout;
    std::optional<std::string> m_ContentType;
    Callback m_CallBack;
    std::atomic<HTTPRequestStates> m_State{HTTPRequestStates::Initial};
    int _index = -1;
    std::optional<std::pair<std::string, int>> m_Proxy;
    std::optional<std::map<std::string, std::string>> m_HeaderDic;
    std::mutex requestLock_;  // m_Request is set on the sender's thread and read on the main thread
    std::shared_ptr<WebTransfer> m_Request;
    std::string m_BufferSend;
    std::function<std::string()> bodyMaker_;
    std::atomic<bool> stopRequested_{false};
    std::string m_ReceiveStream;  // transfer thread only
    std::atomic<bool> closed_{false};
    std::any userData_;
};

}  // namespace cove::net
