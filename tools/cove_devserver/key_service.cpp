#include "tools/cove_devserver/key_service.h"

#include "base/base64.h"
#include "tools/cove_devserver/dev_crypto.h"

namespace cove::devserver {
namespace {

// UTF-8 characters, not bytes: the client cuts by character index.
int64_t CharacterCount(const std::string& text) {
    int64_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Padding() {
    const std::string hex = RandomHex(16);
    const size_t length = 8 + static_cast<size_t>(hex[0] <= '9' ? hex[0] - '0' : hex[0] - 'a' + 10);
    return RandomHex(length).substr(0, length);
}

}  // namespace

std::string KeyService::KeyReply(const std::string& recordKey) {
    const std::string before = Padding(), after = Padding();
    const int64_t s = static_cast<int64_t>(before.size());
    const int64_t e = s + CharacterCount(recordKey);
    return "{\"k\":" + JsonString(base64::Encode(before + recordKey + after)) +
           ",\"s\":" + std::to_string(s) + ",\"e\":" + std::to_string(e) + "}";
}

KeyService::KeyService(ServiceContext& context) : HttpService("key", context) {
    Get("/security/jmk.php", [this](const httplib::Request& req) {
        Reply r;
        r.body = KeyReply(context_.build.recordKey);
        r.logParams = QueryParams(req);
        return r;
    });
}

}  // namespace cove::devserver
