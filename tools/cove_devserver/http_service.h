#pragma once
// The shared frame of the dev server's HTTP servers: a listener on one
// endpoint (http_listener.h) feeding cpp-httplib's request handling, routes
// whose handlers return a Reply, and in between the faults of this server,
// the request log and the signature check that every game route uses.
#include "tools/cove_devserver/http_lib.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/cove_devserver/dev_build.h"
#include "tools/cove_devserver/dev_store.h"
#include "tools/cove_devserver/faults.h"
#include "tools/cove_devserver/http_listener.h"
#include "tools/cove_devserver/request_log.h"

namespace cove::devserver {

struct ServiceOptions {
    int staleSeconds = 300;  // largest accepted distance of "timestamp" from now
    int threads = 32;        // worker threads per HTTP server
    int headerSeconds = 5;   // a client that has not sent its headers by then is dropped
    int idleSeconds = 30;    // how long a kept-alive connection may wait for its next request
    int passwordIterations = 200000;
    size_t maxBody = 16u << 20;  // largest request body, compressed or not
    bool devKeys = false;
};

// What every server reads and writes; owned by DevServer.
struct ServiceContext {
    const DevBuild& build;
    DevStore& store;
    RequestLog& log;
    FaultBook& faults;
    const ServiceOptions& options;
    std::atomic<bool>& stopping;
};

// Error results of refused requests, shared by every game route.
inline constexpr int kResultBadSignature = 1001;
inline constexpr int kResultStaleTime = 1002;
inline constexpr int kResultBadRequest = 1003;
inline constexpr int kResultUnknownToken = 1004;

using Params = std::vector<std::pair<std::string, std::string>>;

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // A static file served in place of `body` (read as it is sent).
    std::optional<std::filesystem::path> file;
    int64_t fileSize = 0;
    Params logParams;   // what the request log shows (masked there)
    std::string error;  // why the request was refused, for the log
};

// {"info":{"result":"N","msg":"…"}} with the HTTP status.
Reply JsonError(int httpStatus, int result, const std::string& message, Params logParams = {});
// {"info":{"result":"0"},"data":DATA}; `dataJson` is a JSON object text.
Reply JsonOk(const std::string& dataJson, Params logParams = {});
std::string JsonString(const std::string& text);

// The query parameters in order; duplicates stay (the check refuses them).
Params QueryParams(const httplib::Request& req);
// The query exactly as it came: pairs split at "&" and at the first "=",
// nothing decoded.
Params RawQueryParams(const httplib::Request& req);
const std::string* FindParam(const Params& params, const std::string& name);

// Checks "sig" (and "timestamp", and "channel" when `channel` is given)
// with the same ordering and digest as the runtime's signing. None when the
// request passes; otherwise the refusal.
std::optional<Reply> CheckSigned(const Params& params, const std::string& key, const std::string* channel,
                                 const ServiceOptions& options);
// CheckSigned of a GET query. A client may send its values without
// percent-encoding, exactly as it signed them ("a+b@example.com"), so when
// the decoded values fail the signature the query as it came is tried too.
// `params` is set to the form that was checked last: the one that passed.
std::optional<Reply> CheckSignedQuery(const httplib::Request& req, Params& params, const std::string& key,
                                      const std::string* channel, const ServiceOptions& options);

// The key and the channel a client of this table entry signs with: "sign"
// and no channel when the entry is POST-signed, else "secret" and "channel".
struct Signing {
    const std::string* key;
    const std::string* channel;  // none: the client sends no "channel"
};
Signing SigningOf(const EndpointSecret& entry, bool postSignedByDefault);

// Sleeps in short steps; false when the server began to stop.
bool SleepUnlessStopping(int64_t milliseconds, const std::atomic<bool>& stopping);

class HttpService {
public:
    using Handler = std::function<Reply(const httplib::Request&)>;

    HttpService(std::string name, ServiceContext& context);
    virtual ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    const std::string& Name() const { return name_; }
    // Binds (port 0: any free port) and starts serving on a thread of its own.
    bool Start(const Endpoint& endpoint, std::string* error);
    void Stop();
    // "http://host:port" once started.
    std::string BaseUrl() const;
    int Port() const { return port_; }

protected:
    // Routes under "/_" (status page, admin) take no faults: ctl must be able
    // to clear a fault that breaks every other route.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    ServiceContext& context_;

private:
    void Serve(const httplib::Request& req, httplib::Response& res, const Handler& handler);

    std::string name_;
    ListenServer server_;
    HttpListener listener_;
    bool started_ = false;
    std::string host_;
    int port_ = 0;
};

}  // namespace cove::devserver
