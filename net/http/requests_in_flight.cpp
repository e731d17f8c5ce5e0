#include "net/http/requests_in_flight.h"

#include <thread>

#include "core/log_man.h"
#include "net/http/http_request.h"

namespace cove::net {

namespace {
// Reports delivered per look at the list: more than a frame's one, so that
// a backlog does not eat the bound.
constexpr int kReportsPerPump = 64;
constexpr auto kPollInterval = std::chrono::milliseconds(2);
}  // namespace

RequestsInFlight& RequestsInFlight::Instance() {
    static RequestsInFlight* instance = new RequestsInFlight();
    return *instance;
}

void RequestsInFlight::Add(const std::shared_ptr<HTTPRequest>& request, std::string what) {
    std::lock_guard lock(lock_);
    requests_[request.get()] = {request, std::move(what)};
}

void RequestsInFlight::Remove(const HTTPRequest& request) {
    std::lock_guard lock(lock_);
    requests_.erase(&request);
}

size_t RequestsInFlight::Count() const {
    std::lock_guard lock(lock_);
    return requests_.size();
}

std::vector<std::string> RequestsInFlight::WaitAtQuit(std::chrono::milliseconds bound,
                                                      const std::function<void()>& pump) {
    const auto start = std::chrono::steady_clock::now();
    if (size_t n = Count(); n > 0)
        LogMan::Info("****** Quit: waiting up to " + std::to_string(bound.count()) + " ms for " +
                     std::to_string(n) + " game-server request(s)");
    for (;;) {
        for (int i = 0; i < kReportsPerPump; ++i) pump();
        if (Count() == 0) return {};
        if (std::chrono::steady_clock::now() - start >= bound) break;
        std::this_thread::sleep_for(kPollInterval);
    }
    std::map<const HTTPRequest*, Entry> rest;
    {
        std::lock_guard lock(lock_);
        rest.swap(requests_);
    }
    std::vector<std::string> cutOff;
    for (auto& [key, entry] : rest) {
        LogMan::Error("###### Quit: cut off after " + std::to_string(bound.count()) + " ms: " + entry.what);
        if (auto request = entry.request.lock()) request->Stop();
        cutOff.push_back(entry.what);
    }
    return cutOff;
}

}  // namespace cove::net
