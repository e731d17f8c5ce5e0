#pragma once
// The desktop web client: libcurl, one multi loop on one transfer thread that
// starts with the first request and ends with the client.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/web_client.h"

namespace cove {

// How long an exchange may take to connect: the client's setting, but never
// less than the request's own limits (with a second to spare over its
// headers wait), so that a server that never answers the connection is
// reported as the request's time-out, as one that never replies is.
int ConnectTimeoutMs(const WebClientSettings& settings, const WebRequestOptions& options);

class DesktopWebClient : public WebClient {
public:
    explicit DesktopWebClient(WebClientSettings settings = {});
    // Ends the transfer thread. Exchanges still running are marked failed
    // without calling their observers: their receivers may be gone already.
    ~DesktopWebClient() override;
    DesktopWebClient(const DesktopWebClient&) = delete;
    DesktopWebClient& operator=(const DesktopWebClient&) = delete;

    std::shared_ptr<WebTransfer> Start(WebRequestOptions options, std::shared_ptr<WebObserver> observer,
                                       std::string* error) override;

    struct Job;

private:
    void EnsureThread();
    void Loop();
    void AdoptIncoming();
    void CheckAbortsAndDeadlines();
    void CollectFinished();
    int NextWaitMs() const;
    void Finish(Job& job, int curlCode);

    WebClientSettings settings_;
    void* multi_ = nullptr;  // CURLM*, kept out of the header
    std::mutex mutex_;
    std::vector<std::unique_ptr<Job>> incoming_;
    bool stopping_ = false;
    std::thread thread_;
    std::vector<std::unique_ptr<Job>> active_;  // transfer thread only
};

}  // namespace cove
