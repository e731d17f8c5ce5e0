#pragma once
// One game request: its id (whose ten-thousands digit picks the endpoint),
// path, method and parameters, and the callback that receives its reply on
// the main thread.
#include <any>
#include <map>
#include <optional>
#include <string>

#include "base/ordered_map.h"
#include "net/http/http_request.h"

namespace cove::net {

class HttpPacket {
public:
    // The caller's values; the packet layer never reads them.
    std::any ex1, ex2, ex3;
    std::optional<std::string> Name;
    int Lock = 0;
    bool IsZip = false;
    HTTPRequest::Callback CallBack;
    // Reply logging: 0 path and reply text, 1 path only, other values nothing.
    int ShowLog = 0;
    int Id = -1;
    std::string Url;
    HTTPMethods Method = HTTPMethods::Get;
    ParamMap Params;
    // Raw (unquoted) values for keys of the POST encoding.
    std::optional<std::map<std::string, std::string>> ReplaceParams;

    // kept: scripts call it by this name (IsVaild).
    bool IsVaild() const { return Id >= 0; }
    // The endpoint digit: Id / 10000 - (Id / 100000) * 10, truncating.
    int GetChannelType() const { return Id / 10000 - (Id / 100000) * 10; }
    std::optional<std::string> GetReplaceStr(const std::string& key) const;
    void onFinished(HTTPRequest& request, HTTPResponse& response) const {
        if (CallBack) CallBack(request, response);
    }

    // The wire encoding of Params for this packet's method (see EncodeParams).
    std::string TranslateData() const { return EncodeParams(Params, false); }
    // The encoding of `params` under this packet's method and replacements:
    //  - Post: {"key":"value",...}, a replaced value written raw. Keys and
    //    values are written as they are, without escaping: callers that may
    //    hold quotes or backslashes in a value escape it themselves.
    //  - Get: ?key=value&... with keys and values percent-encoded (RFC 3986
    //    unreserved characters stay), so "&", "=", "#" or a space in a value
    //    cannot change the request; replacements are not used.
    //  - any other method: empty text.
    // With maskCredentials, credential values and replacements show as a
    // mask (for log lines).
    std::string EncodeParams(const ParamMap& params, bool maskCredentials) const;

    // Percent-encoding of a query key or value: only what could change the
    // query or what a URL cannot carry.
    static std::string EscapeQueryText(std::string_view text);
};

}  // namespace cove::net
