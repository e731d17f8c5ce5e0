#include "net/http/game_url.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

#include "core/md5_tools.h"
#include "net/http/http_packet.h"
#include "net/http/http_param_field.h"

namespace cove::net {
namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread: packets are signed on the main thread and on the
// background worker. The root locale's tertiary order is the culture-aware
// order of the signature.
UCollator* KeyCollator() {
    thread_local std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("", &status);
        if (U_FAILURE(status)) c = nullptr;
        return std::unique_ptr<UCollator, CollatorCloser>(c);
    }();
    return collator.get();
}

bool CultureLess(const std::string& a, const std::string& b) {
    UCollator* collator = KeyCollator();
    if (!collator) return a < b;
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a < b;
    if (r == UCOL_EQUAL) return a < b;  // identical under collation: keep a strict, stable order
    return r == UCOL_LESS;
}

}  // namespace

void GameUrl::SetPacketSignParams(HttpPacket& packet) const {
    const std::string* key = &sign;
    if (!isHttpPost) {
        if (!packet.Params.Contains(HttpParamField::channel)) packet.Params.Set(HttpParamField::channel, channel);
        key = &secret;
    }
    if (!packet.Params.Contains(HttpParamField::sig)) packet.Params.Set(HttpParamField::sig, GetPacketSign(packet.Params, *key));
}

std::vector<std::string> GameUrl::SortNetData(const ParamMap& Params) {
    std::vector<std::string> keys;
    keys.reserve(Params.size());
    for (const auto& entry : Params) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end(), CultureLess);
    return keys;
}

std::string GameUrl::GetPacketSign(const ParamMap& tParams, const std::string& signKey) {
    std::string text;
    for (const std::string& key : SortNetData(tParams)) {
        text += key;
        text += '=';
        text += *tParams.Find(key);
    }
    text += signKey;
    return MD5Tools::NetMD5(text);
}

}  // namespace cove::net
