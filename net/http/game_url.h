#pragma once
// One server endpoint of the game URL table and the signing of the packets
// sent to it.
#include <string>
#include <vector>

#include "base/ordered_map.h"

namespace cove::net {

class HttpPacket;

class GameUrl {
public:
    GameUrl(std::string url, std::string channel, std::string secret, std::string sign, bool isHttpPost,
            bool isGameServer)
        : url(std::move(url)),
          channel(std::move(channel)),
          secret(std::move(secret)),
          sign(std::move(sign)),
          isHttpPost(isHttpPost),
          isGameServer(isGameServer) {}

    // Scheme, host and optional port, no trailing slash.
    const std::string url;
    // Sent as "channel" by endpoints that are not POST-signed.
    const std::string channel;
    // Signing key of endpoints that are not POST-signed.
    const std::string secret;
    // Signing key of POST-signed endpoints.
    const std::string sign;
    const bool isHttpPost;
    // Requests carry the game-server "User-Agent".
    const bool isGameServer;

    // Adds "channel" (not POST-signed endpoints) and "sig" where missing.
    void SetPacketSignParams(HttpPacket& packet) const;
    // MD5 of key=value pairs in SortNetData order, then the key.
    static std::string GetPacketSign(const ParamMap& tParams, const std::string& signKey);
    // The keys in culture-aware order: letters alphabetically regardless of
    // case (lowercase first between keys equal apart from case), digits
    // before letters.
    static std::vector<std::string> SortNetData(const ParamMap& Params);
};

}  // namespace cove::net
