#pragma once
// Turning a host name and port into the address a connection dials. Names
// are looked up off the poller thread (a lookup can take seconds); numeric
// addresses are taken at once. Tests install a resolver of their own.
#include <sys/socket.h>

#include <functional>
#include <optional>
#include <string>

namespace cove::net {

struct ResolvedAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
};

// Runs on a lookup thread; must be safe to call from several at once.
using HostResolver = std::function<ResolvedAddress(const std::string& host, int port)>;

// The first address getaddrinfo gives for host:port, or its error text.
ResolvedAddress ResolveHost(const std::string& host, int port);
// The address when `host` is a numeric IPv4 or IPv6 address; none otherwise.
std::optional<ResolvedAddress> ResolveNumericHost(const std::string& host, int port);
// Why host:port can never be dialled (no host, a port out of range); empty when it may.
std::string CheckHostAndPort(const std::string& host, int port);

}  // namespace cove::net
