#include "platform/desktop/desktop_web_client.h"

#include "base/ascii.h"
#include "base/text_escape.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

namespace cove {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleWaitMs = 1000;  // nothing running: only a wake-up ends the wait
constexpr int kActiveWaitMs = 20;  // bounds how late an abort or a headers wait is seen
constexpr long kMaxRedirects = 10;

void InitCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

CURLM* Multi(void* p) {
    return static_cast<CURLM*>(p);
}

std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    return line;
}

// "HTTP/1.1 404 Not Found" -> "Not Found"; "" when the line has no reason.
std::string ReasonPhrase(std::string_view statusLine) {
    size_t first = statusLine.find(' ');
    if (first == std::string_view::npos) return {};
    size_t second = statusLine.find(' ', first + 1);
    if (second == std::string_view::npos) return {};
    return std::string(statusLine.substr(second + 1));
}

// Local paths arrive as "file://" + the plain path (an app home may hold
// spaces or non-ASCII names); the URL parser wants those bytes escaped, and
// curl's file reader decodes them again.
std::string EscapeLocalPath(const std::string& url) {
    constexpr std::string_view kFile = "file://";
    if (url.size() < kFile.size() ||
        !AsciiEqualsIgnoreCase(std::string_view(url).substr(0, kFile.size()), kFile))
        return url;
    return PercentEncode(url, [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

// The URL must parse and use a scheme the client serves.
bool CheckUrl(const std::string& url, std::string* error) {
    CURLU* parsed = curl_url();
    CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
    char* scheme = nullptr;
    if (rc == CURLUE_OK) rc = curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    bool ok = false;
    if (rc != CURLUE_OK) {
        if (error) *error = std::string("Invalid URI: ") + curl_url_strerror(rc);
    } else {
        std::string s = scheme;
        ok = s == "http" || s == "https" || s == "file";
        if (!ok && error) *error = "Unsupported URI scheme: " + s;
    }
    curl_free(scheme);
    curl_url_cleanup(parsed);
    return ok;
}

// Header texts come partly from server replies (a login token in the
// User-Agent); a line break or NUL would end the header early and start
// lines of the sender's choosing. The error names the field, never its value.
bool HasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool CheckHeaders(const WebRequestOptions& options, std::string* error) {
    auto refuse = [error](const std::string& field) {
        if (error) *error = "Invalid header text in " + field;
        return false;
    };
    if (HasLineBreak(options.userAgent)) return refuse("User-Agent");
    if (HasLineBreak(options.contentType)) return refuse("Content-Type");
    for (const auto& [name, value] : options.headers) {
        if (name.empty() || HasLineBreak(name) || name.find(':') != std::string::npos)
            return refuse("a header name");
        if (HasLineBreak(value)) return refuse(name);
    }
    return true;
}

}  // namespace

struct DesktopWebClient::Job {
    WebRequestOptions options;
    std::shared_ptr<WebTransfer> transfer;
    std::shared_ptr<WebObserver> observer;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    bool hasHeadersDeadline = false;
    Clock::time_point headersDeadline;
    bool finalHeadersSeen = false;
    bool headersTimeoutFired = false;
    bool refusedStatus = false;  // failOnNon2xx turned the reply down
    bool locationInBlock = false;
    std::string statusLine;

    ~Job() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }

    // Returns false when the transfer must stop (a refused status).
    bool ReachFinalHeaders(long status) {
        finalHeadersSeen = true;
        transfer->SetStatus(static_cast<int>(status));
        if (options.failOnNon2xx && status != 0 && (status < 200 || status >= 300)) {
            refusedStatus = true;
            return false;
        }
        if (observer) observer->OnHeaders(static_cast<int>(status));
        return true;
    }

    long ResponseCode() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    size_t OnHeaderLine(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            statusLine = TrimLineEnd(line);
            locationInBlock = false;
            transfer->ClearHeaders();
            return line.size();
        }
        if (TrimLineEnd(line).empty()) return OnHeaderBlockEnd() ? line.size() : 0;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return line.size();
        std::string name(line.substr(0, colon));
        std::string_view value = TrimLineEnd(line.substr(colon + 1));
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (AsciiEqualsIgnoreCase(name, "Location")) locationInBlock = true;
        transfer->AddHeader(std::move(name), std::string(value));
        return line.size();
    }

    bool OnHeaderBlockEnd() {
        long code = ResponseCode();
        if (code >= 100 && code < 200) return true;                     // interim reply
        if (code >= 300 && code < 400 && locationInBlock) return true;  // followed
        if (finalHeadersSeen) return true;
        return ReachFinalHeaders(code);
    }

    size_t OnBodyPiece(std::string_view bytes) {
        if (!finalHeadersSeen && !ReachFinalHeaders(ResponseCode())) return 0;
        if (refusedStatus) return 0;
        transfer->AppendBody(bytes, options.keepBody);
        if (observer) observer->OnBody(bytes);
        return bytes.size();
    }

    void Complete(WebResult result, const std::string& error) {
        if (easy) {
            curl_off_t sent = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
            transfer->SetBytesSent(static_cast<int64_t>(sent));
        }
        transfer->Finish(result, error);
        if (observer) observer->OnComplete(*transfer);
        observer.reset();
    }
};

namespace {

size_t HeaderThunk(char* data, size_t size, size_t count, void* user) {
    return static_cast<DesktopWebClient::Job*>(user)->OnHeaderLine(std::string_view(data, size * count));
}

size_t WriteThunk(char* data, size_t size, size_t count, void* user) {
    return static_cast<DesktopWebClient::Job*>(user)->OnBodyPiece(std::string_view(data, size * count));
}

constexpr int kConnectSpareMs = 1000;

bool SetUpEasy(DesktopWebClient::Job& job, const WebClientSettings& settings) {
    job.easy = curl_easy_init();
    if (!job.easy) return false;
    CURL* e = job.easy;
    const WebRequestOptions& s = job.options;
    curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job.errorText);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundlePath.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings.caBundlePath.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeoutMs(settings, s)));
    if (s.timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeoutMs));
    if (s.stallTimeoutSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.stallTimeoutSeconds));
    }
    const std::string& agent = s.userAgent.empty() ? settings.userAgent : s.userAgent;
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    // An empty proxy text also keeps curl from taking one from the environment.
    curl_easy_setopt(e, CURLOPT_PROXY, s.proxyHost.c_str());
    if (!s.proxyHost.empty()) curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(s.proxyPort));
    std::string range;
    if (s.rangeFrom >= 0) {
        range = std::to_string(s.rangeFrom) + "-";
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());  // curl copies the text
    }
    if (s.method == WebMethod::Head) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (s.method == WebMethod::Post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body.data());
    }
    auto add = [&job](const std::string& line) {
        job.headerList = curl_slist_append(job.headerList, line.c_str());
    };
    add("Expect:");
    add("Connection: close");
    bool typeGiven = !s.contentType.empty();
    for (const auto& [name, value] : s.headers)
        typeGiven = typeGiven || AsciiEqualsIgnoreCase(name, "Content-Type");
    if (!s.contentType.empty()) add("Content-Type: " + s.contentType);
    // curl would label a POST body as a form; an unlabelled body stays unlabelled.
    if (!typeGiven && s.method == WebMethod::Post) add("Content-Type:");
    for (const auto& [name, value] : s.headers) add(name + ": " + value);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, job.headerList);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, HeaderThunk);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteThunk);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &job);
    return true;
}

}  // namespace

DesktopWebClient::DesktopWebClient(WebClientSettings settings) : settings_(std::move(settings)) {
    InitCurlOnce();
    multi_ = curl_multi_init();
}

DesktopWebClient::~DesktopWebClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(Multi(multi_));
    if (thread_.joinable()) thread_.join();
    for (auto& job : incoming_) job->transfer->Finish(WebResult::ConnectionError, "Web client shut down");
    curl_multi_cleanup(Multi(multi_));
}

std::shared_ptr<WebTransfer> DesktopWebClient::Start(WebRequestOptions options,
                                                     std::shared_ptr<WebObserver> observer,
                                                     std::string* error) {
    options.url = EscapeLocalPath(options.url);
    if (!CheckUrl(options.url, error) || !CheckHeaders(options, error)) return nullptr;
    auto job = std::make_unique<Job>();
    job->options = std::move(options);
    job->observer = std::move(observer);
    job->transfer = std::make_shared<WebTransfer>();
    if (job->options.headersTimeoutMs > 0) {
        job->hasHeadersDeadline = true;
        job->headersDeadline = Clock::now() + std::chrono::milliseconds(job->options.headersTimeoutMs);
    }
    auto transfer = job->transfer;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (error) *error = "Web client shut down";
            return nullptr;
        }
        incoming_.push_back(std::move(job));
        EnsureThread();
    }
    curl_multi_wakeup(Multi(multi_));
    return transfer;
}

void DesktopWebClient::EnsureThread() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
}

void DesktopWebClient::Loop() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        AdoptIncoming();
        CheckAbortsAndDeadlines();
        int running = 0;
        curl_multi_perform(Multi(multi_), &running);
        CollectFinished();
        curl_multi_poll(Multi(multi_), nullptr, 0, NextWaitMs(), nullptr);
    }
    for (auto& job : active_) {
        curl_multi_remove_handle(Multi(multi_), job->easy);
        job->transfer->Finish(WebResult::ConnectionError, "Web client shut down");
    }
    active_.clear();
}

void DesktopWebClient::AdoptIncoming() {
    std::vector<std::unique_ptr<Job>> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(incoming_);
    }
    for (auto& job : taken) {
        if (!SetUpEasy(*job, settings_) || curl_multi_add_handle(Multi(multi_), job->easy) != CURLM_OK) {
            job->Complete(WebResult::ConnectionError, "Could not set up the web request");
            continue;
        }
        active_.push_back(std::move(job));
    }
}

void DesktopWebClient::CheckAbortsAndDeadlines() {
    auto now = Clock::now();
    for (size_t i = 0; i < active_.size();) {
        Job& job = *active_[i];
        if (job.transfer->AbortRequested()) {
            curl_multi_remove_handle(Multi(multi_), job.easy);
            job.Complete(WebResult::ConnectionError, "Request aborted");
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (job.hasHeadersDeadline && !job.finalHeadersSeen && !job.headersTimeoutFired &&
            now >= job.headersDeadline) {
            job.headersTimeoutFired = true;
            if (job.observer) job.observer->OnHeadersTimeout();
        }
        ++i;
    }
}

void DesktopWebClient::CollectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(active_.begin(), active_.end(),
                               [&](const auto& j) { return j->easy == msg->easy_handle; });
        if (it == active_.end()) continue;
        std::unique_ptr<Job> job = std::move(*it);
        active_.erase(it);
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(Multi(multi_), job->easy);
        Finish(*job, static_cast<int>(code));
    }
}

void DesktopWebClient::Finish(Job& job, int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    if (code == CURLE_OK && !job.finalHeadersSeen) job.ReachFinalHeaders(job.ResponseCode());
    int status = job.transfer->Status();
    if (job.refusedStatus) {
        std::string reason = ReasonPhrase(job.statusLine);
        job.Complete(WebResult::ProtocolError, "The remote server returned an error: (" +
                                                   std::to_string(status) + ")" +
                                                   (reason.empty() ? "" : " " + reason) + ".");
    } else if (code == CURLE_OK) {
        if (status >= 400) {
            std::string line =
                job.statusLine.empty() ? "HTTP status " + std::to_string(status) : job.statusLine;
            job.Complete(WebResult::ProtocolError, line);
        } else {
            job.Complete(WebResult::Success, "");
        }
    } else {
        std::string text = job.errorText[0] ? job.errorText : curl_easy_strerror(code);
        job.Complete(job.finalHeadersSeen ? WebResult::DataProcessingError : WebResult::ConnectionError,
                     text);
    }
}

int DesktopWebClient::NextWaitMs() const {
    if (active_.empty()) return kIdleWaitMs;
    auto now = Clock::now();
    long long wait = kActiveWaitMs;
    for (const auto& job : active_) {
        if (!job->hasHeadersDeadline || job->finalHeadersSeen || job->headersTimeoutFired) continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(job->headersDeadline - now).count();
        wait = std::min(wait, std::max(0LL, static_cast<long long>(left)));
    }
    return static_cast<int>(wait);
}

int ConnectTimeoutMs(const WebClientSettings& settings, const WebRequestOptions& options) {
    int ms = std::max(settings.connectTimeoutMs, options.timeoutMs);
    if (options.headersTimeoutMs > 0) ms = std::max(ms, options.headersTimeoutMs + kConnectSpareMs);
    return ms;
}

}  // namespace cove
