#pragma once
// The game-server requests (save uploads among them) whose final report has
// not been handled yet, so that an orderly quit can wait for them, bounded,
// and end and name the ones it cuts off.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cove::net {

class HTTPRequest;

class RequestsInFlight {
public:
    // The process-wide list; never destroyed, as transfers may end late.
    static RequestsInFlight& Instance();

    // Any thread. `what` names the request in the quit's log ("/player/updateplayer").
    void Add(const std::shared_ptr<HTTPRequest>& request, std::string what);
    // Main thread, once the request's final report has been handled.
    void Remove(const HTTPRequest& request);
    size_t Count() const;

    // Main thread, at an orderly quit: runs `pump` (the delivery of reports
    // to their callbacks) until no request is left or `bound` has passed,
    // then stops the rest and logs each. Returns what was cut off.
    std::vector<std::string> WaitAtQuit(std::chrono::milliseconds bound, const std::function<void()>& pump);

private:
    struct Entry {
        std::weak_ptr<HTTPRequest> request;
        std::string what;
    };
    mutable std::mutex lock_;
    std::map<const HTTPRequest*, Entry> requests_;
};

}  // namespace cove::net
