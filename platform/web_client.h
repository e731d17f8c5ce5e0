#pragma once
// The web request client: the one HTTP client of the runtime (HEAD, GET and
// POST over http://, https:// and file://). Transfers run off the main thread;
// a caller either polls the transfer's done flag (step-wise tasks) or hands in
// an observer whose calls arrive on the client's transfer thread.
//
// Requests never keep a connection alive and never send "Expect:
// 100-continue". HTTPS verifies certificates and host names; the settings may
// name a CA bundle, and nothing turns verification off.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cove {

class WebTransfer;

enum class WebMethod { Get, Head, Post };

// How an exchange ended, in the terms callers report it.
enum class WebResult {
    InProgress,
    Success,
    ConnectionError,      // no usable reply: refused, unreachable, aborted, timed out
    ProtocolError,        // the reply's status is an error (400 and up)
    DataProcessingError,  // the reply arrived but could not be read to its end
};

struct WebRequestOptions {
    std::string url;
    WebMethod method = WebMethod::Get;
    std::string body;         // upload of a POST
    std::string contentType;  // empty: no Content-Type header
    std::string userAgent;    // empty: the client's default
    std::vector<std::pair<std::string, std::string>> headers;
    std::string proxyHost;  // empty: no proxy
    int proxyPort = 0;
    int64_t rangeFrom = -1;  // >= 0: ask for the bytes from this offset to the end
    int timeoutMs = 0;       // limit of the whole exchange; 0 = none
    // No final response headers within this many milliseconds: the observer's
    // OnHeadersTimeout runs once and the exchange goes on. 0 = no such wait.
    int headersTimeoutMs = 0;
    // The exchange fails when no byte moves for this many seconds; 0 = never.
    int stallTimeoutSeconds = 0;
    // A final status outside 2xx ends the exchange as a failure with a text
    // and without body, instead of a ProtocolError reply with its body.
    bool failOnNon2xx = false;
    // Keep the body in the transfer (Body/Text); off when an observer takes it.
    bool keepBody = true;
};

// Calls arrive on the client's transfer thread, one at a time per transfer.
class WebObserver {
public:
    virtual ~WebObserver() = default;
    // The final response headers arrived (after redirects), with their status.
    virtual void OnHeaders(int status) {}
    virtual void OnHeadersTimeout() {}
    // One piece of the body, in order.
    virtual void OnBody(std::string_view bytes) {}
    // Exactly once, last, with the transfer already done.
    virtual void OnComplete(const WebTransfer& transfer) {}
};

// One exchange. Shared between its owner and the transfer thread; every
// accessor is safe from any thread.
class WebTransfer {
public:
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // Asks the exchange to stop; a pending exchange then fails with "Request aborted".
    void Abort() { abortRequested_.store(true, std::memory_order_release); }
    bool AbortRequested() const { return abortRequested_.load(std::memory_order_acquire); }

    WebResult Result() const;
    // The HTTP status of the final reply; 0 when no reply arrived (and for file:// URLs).
    int Status() const { return status_.load(std::memory_order_acquire); }
    std::string Error() const;
    int64_t BytesReceived() const { return bytesReceived_.load(std::memory_order_acquire); }
    // Bytes of the request body sent, known once done.
    int64_t BytesSent() const { return bytesSent_.load(std::memory_order_acquire); }
    // A response header by name (case-insensitive), e.g. "Content-Length".
    std::optional<std::string> Header(std::string_view name) const;
    std::vector<std::pair<std::string, std::string>> Headers() const;
    // The body received so far (all of it once done), as bytes or as UTF-8 text.
    std::string Body() const;
    std::string Text() const;

    // Written by the client backend only.
    void SetStatus(int status) { status_.store(status, std::memory_order_release); }
    void SetBytesSent(int64_t count) { bytesSent_.store(count, std::memory_order_release); }
    void AddHeader(std::string name, std::string value);
    void ClearHeaders();
    void AppendBody(std::string_view bytes, bool keep);
    void Finish(WebResult result, std::string error);

private:
    mutable std::mutex mutex_;
    std::atomic<bool> done_{false};
    std::atomic<bool> abortRequested_{false};
    std::atomic<int> status_{0};
    std::atomic<int64_t> bytesReceived_{0};
    std::atomic<int64_t> bytesSent_{0};
    WebResult result_ = WebResult::InProgress;
    std::string error_;
    std::string body_;
    std::vector<std::pair<std::string, std::string>> headers_;
};

struct WebClientSettings {
    std::string caBundlePath;  // empty: the system's CA store
    std::string userAgent = "Cove";
    int connectTimeoutMs = 15000;
};

class WebClient {
public:
    virtual ~WebClient() = default;
    // Starts an exchange. Returns none, with `error` set, when the request
    // cannot be set up (a malformed URL, an unsupported scheme, a header text
    // with a line break); nothing is then reported to the observer.
    virtual std::shared_ptr<WebTransfer> Start(WebRequestOptions options, std::shared_ptr<WebObserver> observer,
                                               std::string* error) = 0;
};

// The client installed in the service registry (Services::Set<WebClient>);
// when none is, the desktop client, created on first use and installed, with
// the build settings "web_client.ca_bundle" (a CA bundle file; empty: the
// system's store), "web_client.user_agent" and "web_client.connect_timeout_ms".
std::shared_ptr<WebClient> CurrentWebClient();

}  // namespace cove
