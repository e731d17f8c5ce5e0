#pragma once
// Keeping credentials out of the request and reply log lines.
#include <string>
#include <string_view>

namespace cove::net {

// What a masked value shows (unreserved characters, so it reads the same in
// a query string).
inline constexpr std::string_view kCredentialMask = "-masked-";

// "uid" (the login token goes out under it) and any name holding "token",
// "pass", "pwd", "secret" or "sig", compared without case.
bool IsCredentialName(std::string_view name);
// The text with the value of every credential member ("name":"value" or
// "name":value, as in JSON replies) masked; the rest unchanged.
std::string MaskCredentialMembers(std::string_view text);

}  // namespace cove::net
