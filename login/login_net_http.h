#pragma once
// Signed GET requests to the login SDK server, one slot for the request in
// flight: `pid`, `ext` and `callback` describe the latest request, and a new
// request replaces them. Each request carries its own number; an answer that
// arrives after its request was replaced goes to nobody, so a callback only
// ever receives the answer to its own request.
//
// Log lines show credential values ("pass", the sign values, "token", the
// signature) masked. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/ordered_map.h"
#include "base/task.h"
#include "engine/login_mono_singleton.h"

namespace cove {

class LoginNet_Http : public LoginMonoSingleton<LoginNet_Http> {
    COVE_COMPONENT(LoginNet_Http)

public:
    enum UrlID : int {
        register_ = 10000,  // kept: scripts call it "register" (a reserved word here)
        login = 10001,
        resetpass = 10002,
        findmypass = 10003,
        binding = 10004,
    };
    // (state 200 or -1, request id, reply or error text, the request's ext)
    using Callback = std::function<void(int state, int64_t pid, const std::string& text, int ext)>;

    static const std::map<int, std::string>& UrlPath();

    // Completes the parameters ("version", "channel", "timestamp", "lang"
    // for registration, then "sig"), logs the URL masked and starts the GET.
    // Nothing happens without parameters.
    void SendToSDK(int url, std::optional<net::ParamMap> param, Callback callback, int ext);
    // Starts the step-wise GET for the request in the slot.
    void GetRequest(const std::string& url);
    // Delivers a result to the slot's callback once, and empties it.
    void HttpResponse(int code, const std::string& content);

    // Runs `action` after `retryDelay` seconds of game time.
    void Start_Invoke(double retryDelay, std::function<void()> action);
    Task Invoke_Request(double retryDelay, std::function<void()> action);

    // The full URL of a request with the parameters completed (signing
    // included), as SendToSDK sends it.
    static std::string BuildUrl(int url, net::ParamMap& param);

    int pid = 0;
    int ext = 0;
    Callback callback;

private:
    Task Fetch(std::string url, uint64_t request);
    void Deliver(uint64_t request, int code, const std::string& content);

    uint64_t request_ = 0;  // number of the request in the slot
};

}  // namespace cove
