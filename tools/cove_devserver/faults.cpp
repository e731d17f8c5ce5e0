#include "tools/cove_devserver/faults.h"

#include <cstdlib>
#include <sstream>

namespace cove::devserver {
namespace {

constexpr const char* kServers[] = {"content", "key", "uc", "gs", "sdk", "tcp"};

std::optional<FaultKind> KindByName(const std::string& name) {
    for (FaultKind k : {FaultKind::Drop, FaultKind::Delay, FaultKind::Status, FaultKind::Truncate,
                        FaultKind::Corrupt, FaultKind::Stall})
        if (name == FaultKindName(k)) return k;
    return std::nullopt;
}

bool ParseInt(const std::string& text, int64_t& out) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Drop:
            return "drop";
        case FaultKind::Delay:
            return "delay";
        case FaultKind::Status:
            return "status";
        case FaultKind::Truncate:
            return "truncate";
        case FaultKind::Corrupt:
            return "corrupt";
        case FaultKind::Stall:
            return "stall";
    }
    return "?";
}

std::string FaultRule::Describe() const {
    std::string out = server + ":" + FaultKindName(kind);
    if (value >= 0) out += "=" + std::to_string(value);
    if (!pathPrefix.empty()) out += ",path=" + pathPrefix;
    if (remaining >= 0) out += ",count=" + std::to_string(remaining);
    if (probability < 1.0) {
        std::ostringstream p;
        p << probability;
        out += ",p=" + p.str();
    }
    return out;
}

std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = "fault \"" + text + "\": " + why;
        return std::nullopt;
    };
    size_t colon = text.find(':');
    if (colon == std::string::npos) return fail("expected SERVER:KIND");
    FaultRule rule;
    rule.server = text.substr(0, colon);
    bool known = false;
    for (const char* s : kServers) known = known || rule.server == s;
    if (!known) return fail("unknown server \"" + rule.server + "\"");

    auto parts = Split(text.substr(colon + 1), ',');
    if (parts.empty() || parts[0].empty()) return fail("expected a kind");
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        size_t eq = part.find('=');
        std::string name = part.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
        if (i == 0) {
            auto kind = KindByName(name);
            if (!kind) return fail("unknown kind \"" + name + "\"");
            rule.kind = *kind;
            if (eq != std::string::npos && !ParseInt(value, rule.value))
                return fail("bad value \"" + value + "\"");
        } else if (name == "path") {
            if (value.empty() || value[0] != '/') return fail("path must start with /");
            rule.pathPrefix = value;
        } else if (name == "count") {
            if (!ParseInt(value, rule.remaining) || rule.remaining == 0)
                return fail("bad count \"" + value + "\"");
        } else if (name == "p") {
            char* end = nullptr;
            rule.probability = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(rule.probability > 0.0) || rule.probability > 1.0)
                return fail("p must be in (0, 1]");
        } else {
            return fail("unknown option \"" + name + "\"");
        }
    }
    if (rule.kind == FaultKind::Status && rule.value >= 0 && (rule.value < 400 || rule.value > 599))
        return fail("status must be 400-599");
    if (rule.server == "tcp" && (rule.kind == FaultKind::Status || rule.kind == FaultKind::Truncate))
        return fail("the TCP server takes drop, delay, corrupt and stall");
    return rule;
}

int FaultBook::Add(FaultRule rule) {
    std::lock_guard lock(mutex_);
    rule.id = nextId_++;
    rules_.push_back(rule);
    return rule.id;
}

void FaultBook::Clear(const std::string& server) {
    std::lock_guard lock(mutex_);
    std::erase_if(rules_, [&](const FaultRule& r) { return server.empty() || r.server == server; });
}

std::optional<FaultRule> FaultBook::Pick(const std::string& server, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->server != server || path.rfind(it->pathPrefix, 0) != 0) continue;
        if (it->probability < 1.0 &&
            std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= it->probability)
            continue;
        FaultRule fired = *it;
        if (it->remaining > 0 && --it->remaining == 0) rules_.erase(it);
        return fired;
    }
    return std::nullopt;
}

std::vector<FaultRule> FaultBook::Rules() const {
    std::lock_guard lock(mutex_);
    return rules_;
}

}  // namespace cove::devserver
