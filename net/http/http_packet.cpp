#include "net/http/http_packet.h"

#include "net/http/credential_mask.h"

namespace cove::net {
namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> HttpPacket::GetReplaceStr(const std::string& key) const {
    if (!ReplaceParams) return std::nullopt;
    auto it = ReplaceParams->find(key);
    if (it == ReplaceParams->end()) return std::nullopt;
    return it->second;
}

std::string HttpPacket::EscapeQueryText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string HttpPacket::EncodeParams(const ParamMap& params, bool maskCredentials) const {
    std::string out;
    auto shown = [maskCredentials](const std::string& key, const std::string& value) -> const std::string& {
        static const std::string mask(kCredentialMask);
        return maskCredentials && IsCredentialName(key) ? mask : value;
    };
    if (Method == HTTPMethods::Post) {
        out = "{";
        for (const auto& [key, value] : params) {
            out += '"';
            out += key;
            out += "\":";
            if (auto raw = GetReplaceStr(key)) {
                out += shown(key, *raw);
            } else {
                out += '"';
                out += shown(key, value);
                out += '"';
            }
            out += ',';
        }
        if (!params.empty()) out.pop_back();  // the trailing comma
        out += '}';
    } else if (Method == HTTPMethods::Get) {
        out = "?";
        for (const auto& [key, value] : params) {
            out += EscapeQueryText(key);
            out += '=';
            out += EscapeQueryText(shown(key, value));
            out += '&';
        }
        out.pop_back();
    }
    return out;
}

}  // namespace cove::net
