#pragma once
// The game data server (endpoint "4"): "/player/updateplayer" takes the
// player's saves as a signed POST (the body optionally "zip:" + brotli +
// NUL), names the player by the game token in the "User-Agent"
// (version|token|timestamp), keeps the values per user, and answers result
// "3" once after `ctl restart` to order a restart.
#include <optional>
#include <string>
#include <string_view>

#include "tools/cove_devserver/http_service.h"

namespace cove::devserver {

// The body as text: a "zip:" body is inflated (none when damaged or larger
// than `limit`), any other body is taken as it is.
std::optional<std::string> DecodeRequestBody(std::string_view body, size_t limit);
// The parameters of the POST encoding {"key":"value",…}, where a value may
// also be raw (unquoted) text; values stay as sent. None when malformed.
std::optional<Params> ParsePostEncoding(std::string_view text);
// Undoes the string escape saves are sent with (\\ \' \" \n \t \r \b \f \a \v \0).
std::string UnescapeValue(std::string_view value);

class GameDataService : public HttpService {
public:
    explicit GameDataService(ServiceContext& context);

private:
    Reply UpdatePlayer(const httplib::Request& req);
};

}  // namespace cove::devserver
