#include "net/http/http_packet.h"

#include "base/text_escape.h"
#include "net/http/credential_mask.h"

namespace cove::net {
namespace {

// Query characters kept as they are: the unreserved ones and the
// delimiters no query reader splits at or decodes, so that a server that
// reads the query without decoding it still sees common values (e-mail
// addresses, paths, times) as they were signed. "&", "=", "#", "%", "+",
// ";", white space, control and non-ASCII bytes are always encoded, so no
// value can add a parameter or change one ("=" too: some readers split a
// pair at every "=").
bool IsQueryTextKept(unsigned char c) {
    return IsUrlUnreserved(c) || c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == ',' || c == ':' || c == '@' || c == '/' || c == '?';
}

}  // namespace

std::optional<std::string> HttpPacket::GetReplaceStr(const std::string& key) const {
    if (!ReplaceParams) return std::nullopt;
    auto it = ReplaceParams->find(key);
    if (it == ReplaceParams->end()) return std::nullopt;
    return it->second;
}

std::string HttpPacket::EscapeQueryText(std::string_view text) {
    return PercentEncode(text, IsQueryTextKept);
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
