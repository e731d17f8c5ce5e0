#include "tools/cove_devserver/game_data_service.h"

#include <brotli/decode.h>

#include <memory>

#include "base/text_util.h"

namespace cove::devserver {
namespace {

// The end of a raw value: the ',' or '}' at nesting depth 0.
std::optional<size_t> RawValueEnd(std::string_view text, size_t at) {
    int depth = 0;
    bool inString = false;
    for (size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}') {
            if (depth == 0) return c == '}' ? std::optional<size_t>(i) : std::nullopt;
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> DecodeRequestBody(std::string_view body, size_t limit) {
    if (body.size() < 5 || body.substr(0, 4) != "zip:" || body.back() != '\0') return std::string(body);
    std::string_view compressed = body.substr(4, body.size() - 5);
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;
    std::string out;
    size_t availableIn = compressed.size();
    const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(compressed.data());
    uint8_t buffer[64 * 1024];
    for (;;) {
        size_t availableOut = sizeof buffer;
        uint8_t* nextOut = buffer;
        BrotliDecoderResult r = BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn,
                                                              &availableOut, &nextOut, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - availableOut);
        if (out.size() > limit) return std::nullopt;
        if (r == BROTLI_DECODER_RESULT_SUCCESS) return availableIn == 0 ? std::optional(out) : std::nullopt;
        if (r == BROTLI_DECODER_RESULT_ERROR || r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            return std::nullopt;
    }
}

std::optional<Params> ParsePostEncoding(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return std::nullopt;
    Params out;
    size_t i = 1;
    if (text.size() == 2) return out;
    for (;;) {
        if (i >= text.size() || text[i] != '"') return std::nullopt;
        size_t keyEnd = text.find('"', i + 1);
        if (keyEnd == std::string_view::npos || keyEnd + 1 >= text.size() || text[keyEnd + 1] != ':')
            return std::nullopt;
        std::string key(text.substr(i + 1, keyEnd - i - 1));
        size_t v = keyEnd + 2;
        size_t next;
        if (v < text.size() && text[v] == '"') {
            size_t j = v + 1;
            while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            if (j >= text.size()) return std::nullopt;
            out.emplace_back(std::move(key), std::string(text.substr(v + 1, j - v - 1)));
            next = j + 1;
        } else {
            auto end = RawValueEnd(text, v);
            if (!end) return std::nullopt;
            out.emplace_back(std::move(key), std::string(text.substr(v, *end - v)));
            next = *end;
        }
        if (next >= text.size()) return std::nullopt;
        if (text[next] == '}') return next == text.size() - 1 ? std::optional(out) : std::nullopt;
        if (text[next] != ',') return std::nullopt;
        i = next + 1;
    }
}

std::string UnescapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'a':
                out += '\a';
                break;
            case 'v':
                out += '\v';
                break;
            case '0':
                out += '\0';
                break;
            case '\\':
            case '\'':
            case '"':
                out += c;
                break;
            default:
                out += '\\';
                out += c;
        }
    }
    return out;
}

GameDataService::GameDataService(ServiceContext& context) : HttpService("gs", context) {
    Post("/player/updateplayer", [this](const httplib::Request& req) { return UpdatePlayer(req); });
}

Reply GameDataService::UpdatePlayer(const httplib::Request& req) {
    auto text = DecodeRequestBody(req.body, context_.options.maxBody);
    if (!text) return JsonError(400, kResultBadRequest, "body is not a valid zip: stream");
    auto params = ParsePostEncoding(*text);
    if (!params) return JsonError(400, kResultBadRequest, "body is not the POST encoding");
    const EndpointSecret* secret = context_.build.Secret("4");
    if (!secret) return JsonError(500, 500, "no sign key for endpoint 4", *params);
    const Signing signing = SigningOf(*secret, true);
    if (auto refused = CheckSigned(*params, *signing.key, signing.channel, context_.options)) return *refused;

    const auto agent = SplitText(req.get_header_value("User-Agent"), '|');
    if (agent.size() != 3)
        return JsonError(400, kResultBadRequest, "User-Agent is not version|token|timestamp", *params);
    if (agent[2] != *FindParam(*params, "timestamp"))
        return JsonError(403, kResultStaleTime, "User-Agent time stamp differs from the signed one", *params);
    const std::string* opt = FindParam(*params, "opt");
    if (!opt || *opt != "3") return JsonError(400, kResultBadRequest, "opt must be 3", *params);
    auto user = context_.store.SessionUser(agent[1]);
    if (!user) return JsonError(200, kResultUnknownToken, "unknown game token", *params);

    const std::string* ids = FindParam(*params, "dataId");
    if (!ids) return JsonError(400, kResultBadRequest, "missing dataId", *params);
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& key : SplitText(*ids, '|')) {
        if (key.empty()) continue;
        const std::string* value = FindParam(*params, key);
        if (!value) return JsonError(400, kResultBadRequest, "dataId names a missing key " + key, *params);
        values.emplace_back(key, UnescapeValue(*value));
    }
    if (!context_.store.SaveValues(*user, values, UnixNow()))
        return JsonError(500, 500, "cannot store", *params);
    const bool restart = context_.store.TakeRestart(*user);
    if (restart) context_.log.Event("gs: ordered user " + std::to_string(*user) + " to restart");
    Reply r;
    r.body = std::string("{\"info\":{\"result\":\"") + (restart ? "3" : "0") +
             "\"},\"data\":{\"saved\":" + std::to_string(values.size()) + "}}";
    r.logParams = *params;
    return r;
}

}  // namespace cove::devserver
