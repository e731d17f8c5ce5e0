#pragma once
// A login SDK server on loopback for the login tests. Every request must be
// a GET on one of the five routes that carries exactly the parameters its
// operation sends and a valid signature; a request that does not is listed in
// Faults() and answered with result 9001. Replies per route are set by the
// test (a route without one answers result 0 without "data").
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/net/http/loopback_http_server.h"

namespace cove::test {

class LoginSdkServer {
public:
    static constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";
    static constexpr const char* kChannel = "77";

    LoginSdkServer();
    void SetReply(const std::string& path, std::string body);
    void Start() { server_.Start(); }
    std::string Base() const { return server_.Base(); }
    // The login SDK requests, oldest first.
    std::vector<SeenRequest> Requests() const;
    bool WaitForRequests(size_t count) const { return server_.WaitForRequests(count); }
    std::vector<std::string> Faults() const;
    // The requests of the game user centre's SDK login route ("/loginen2"),
    // which this server also answers, with a game token.
    std::vector<SeenRequest> UserCentreRequests() const;

    // The signature of a request's parameters, computed here on its own terms.
    static std::string ExpectedSign(const std::multimap<std::string, std::string>& params);

private:
    std::string Check(const std::string& path, const std::multimap<std::string, std::string>& params) const;
    void Route(const std::string& path);

    LoopbackHttpServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::vector<std::string> faults_;
};

}  // namespace cove::test
