#include "net/http/http_packet.h"

#include "base/text_escape.h"
#include "net/http/credential_mask.h"

namespace cove::net {
namespace {}  // namespace

std::optional<std::string> HttpPacket::GetReplaceStr(const std::string& key) const {
    if (!ReplaceParams) return std::nullopt;
    auto it = ReplaceParams->find(key);
    if (it == ReplaceParams->end()) return std::nullopt;
    return it->second;
}

std::string HttpPacket::EscapeQueryText(std::string_view text) {
    return PercentEncode(text, IsUrlUnreserved);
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
