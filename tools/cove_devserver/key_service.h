#pragma once
// The development key endpoint "/security/jmk.php": hands a development
// build the record key, hidden in a padded Base64 text ("k") with the
// character indices ("s", "e") that cut it out. Started only on request
// (--dev-keys): anyone who reaches it learns the record key.
#include "tools/cove_devserver/http_service.h"

namespace cove::devserver {

class KeyService : public HttpService {
public:
    explicit KeyService(ServiceContext& context);

    // The reply for `recordKey` with fresh random padding.
    static std::string KeyReply(const std::string& recordKey);
};

}  // namespace cove::devserver
