#pragma once
// Faults on demand, per server: a rule names the server, what goes wrong and
// when. Rules are tried in the order they were added; the first that fires
// applies to the request (or TCP frame) and the rest are not consulted.
//
// Spec text, as the command line and ctl take it:
//   SERVER:KIND[=VALUE][,path=PREFIX][,count=N][,p=PROBABILITY]
// SERVER is content, key, uc, gs, sdk or tcp. KIND and its VALUE:
//   drop=N      send N body bytes (TCP: N more bytes), then close (default 0)
//   delay=MS    answer MS milliseconds late (default 1000)
//   status=CODE answer CODE instead (400-599; default 500), the handler not run
//   truncate=N  a complete reply whose body is only its first N bytes (default: half)
//   corrupt=AT  flip every bit of the byte at AT (default: the middle byte)
//   stall=MS    send half the body, then nothing for MS milliseconds, then close
//               (TCP: neither read nor write the connection for MS)
// path=PREFIX limits the rule to routes that start with PREFIX (TCP: "/<protocol id>").
// count=N fires for the next N matching requests, then the rule is spent.
// p=X fires with probability X, drawn from a generator seeded by --seed.
// Without count or p the rule fires on every matching request.
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace cove::devserver {

enum class FaultKind { Drop, Delay, Status, Truncate, Corrupt, Stall };

struct FaultRule {
    int id = 0;
    std::string server;
    FaultKind kind = FaultKind::Status;
    int64_t value = -1;  // -1: the kind's default
    std::string pathPrefix;
    int64_t remaining = -1;  // -1: unlimited
    double probability = 1.0;

    std::string Describe() const;
};

const char* FaultKindName(FaultKind kind);

// None, with `error`, for text that is not a rule.
std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error);

class FaultBook {
public:
    explicit FaultBook(uint64_t seed) : random_(seed) {}

    // The rule's id (1, 2, …).
    int Add(FaultRule rule);
    // Every rule of the server, or all of them with an empty name.
    void Clear(const std::string& server);
    // The rule that fires for this request, if any; a counted rule is used up.
    std::optional<FaultRule> Pick(const std::string& server, const std::string& path);
    // The rules still in force.
    std::vector<FaultRule> Rules() const;

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    std::mt19937_64 random_;
    int nextId_ = 1;
};

}  // namespace cove::devserver
