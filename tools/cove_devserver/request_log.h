#pragma once
// What the dev server writes down: one JSON line per request (time, server,
// route, status, bytes, parameters with every credential masked, the fault
// applied, the reason of a refusal) and a plain server log for events
// (start, refusals, recovery codes). Recent requests stay in memory for the
// status page. Safe from any thread.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cove::devserver {

struct RequestEntry {
    std::string time;  // UTC, ISO 8601 with milliseconds
    std::string server;
    std::string method;
    std::string route;
    int status = 0;
    int64_t bytes = 0;
    std::vector<std::pair<std::string, std::string>> params;  // already masked
    std::string fault;
    std::string error;
};

// Credential parameters of every server: the runtime's own list plus the
// recovery code.
bool IsCredentialParam(const std::string& name);
// The parameters as they may be logged: credentials masked, long values cut.
std::vector<std::pair<std::string, std::string>> MaskParams(
    const std::vector<std::pair<std::string, std::string>>& params);

std::string NowIso8601();

class RequestLog {
public:
    // Appends to DIR/requests.jsonl and DIR/server.log; with `echo` the
    // server log also goes to stderr.
    RequestLog(const std::filesystem::path& dataDir, bool echo);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void Record(RequestEntry entry);
    void Event(const std::string& line);
    std::vector<RequestEntry> Recent() const;

    static std::string ToJsonLine(const RequestEntry& entry);

private:
    mutable std::mutex mutex_;
    std::FILE* requests_ = nullptr;
    std::FILE* events_ = nullptr;
    bool echo_;
    std::deque<RequestEntry> recent_;
};

}  // namespace cove::devserver
