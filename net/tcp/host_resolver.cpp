#include "net/tcp/host_resolver.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace cove::net {
namespace {

ResolvedAddress Lookup(const std::string& host, int port, int flags) {
    ResolvedAddress out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0 || !list) {
        out.error = rc != 0 ? ::gai_strerror(rc) : "no address";
        if (list) ::freeaddrinfo(list);
        return out;
    }
    std::memcpy(&out.address, list->ai_addr, list->ai_addrlen);
    out.length = list->ai_addrlen;
    out.family = list->ai_family;
    ::freeaddrinfo(list);
    return out;
}

}  // namespace

std::string CheckHostAndPort(const std::string& host, int port) {
    if (host.empty()) return "no host";
    if (port < 1 || port > 65535) return "port out of range";
    return {};
}

ResolvedAddress ResolveHost(const std::string& host, int port) {
    return Lookup(host, port, 0);
}

std::optional<ResolvedAddress> ResolveNumericHost(const std::string& host, int port) {
    ResolvedAddress out = Lookup(host, port, AI_NUMERICHOST);
    if (!out.ok()) return std::nullopt;
    return out;
}

}  // namespace cove::net
