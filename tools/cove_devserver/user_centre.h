#pragma once
// The user centre (endpoint "3"): game login by device token ("/login") or
// by login SDK token ("/loginen2"), and the per-file config listing and
// bytes of the build ("/debug/vercheckperfile", "/debug/verupdateperfile").
// Every request must carry the endpoint's channel, a fresh "timestamp" and a
// "sig" made with the endpoint's secret.
#include "tools/cove_devserver/http_service.h"

namespace cove::devserver {

class UserCentre : public HttpService {
public:
    explicit UserCentre(ServiceContext& context);

    // The listing reply: "ver" = folder names joined by "|", one member per
    // folder with {file name: digest}, and the listing's own version text.
    static std::string ConfigListJson(const DevBuild& build);

private:
    std::optional<Reply> Refusal(const httplib::Request& req, Params& params) const;
    Reply Login(const httplib::Request& req, bool viaSdk);
    Reply ConfigList(const httplib::Request& req);
    Reply ConfigFileBytes(const httplib::Request& req);
};

}  // namespace cove::devserver
