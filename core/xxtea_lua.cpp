// XXTEA (the script cipher) for scripts: results, or nil and the reason.
//   local plain, err = XXTEA.Decrypt(bytes)   -- plain input comes back as it is
//   local ok, err = XXTEA.SetEncryptKey(sign, key)   -- a game's own script key
// A key cannot be read back.
#include <tuple>

#include "core/detail/cipher_key_lua.h"
#include "core/xxtea.h"
#include "script/bridge/lua_bind.h"

namespace cove::detail {

void BindXXTEA(lua_State* L) {
    using Outcome = std::tuple<std::optional<std::string>, std::optional<std::string>>;
    auto wrap = [](std::optional<std::string> (*fn)(std::string_view, std::string*)) {
        return [fn](const std::string& data) -> Outcome {
            std::string error;
            auto out = fn(data, &error);
            if (out) return {std::move(out), std::nullopt};
            return {std::nullopt, error};
        };
    };
    lua::Class<XXTEA>(L, "XXTEA")
        .Singleton([] { return &XXTEA::Instance(); })
        .Static("Encrypt", wrap(static_cast<std::optional<std::string> (*)(std::string_view, std::string*)>(&XXTEA::Encrypt)))
        .Static("Decrypt", wrap(static_cast<std::optional<std::string> (*)(std::string_view, std::string*)>(&XXTEA::Decrypt)))
        .Static("SetEncryptKey",
                [](const std::optional<std::string>& sign, const std::optional<std::string>& key) {
                    std::string reason;
                    bool ok = XXTEA::SetEncryptKey(sign, key, &reason);
                    return KeyInstalled(ok, std::move(reason));
                })
        .Static("IsHasHeader", [](const std::string& data) { return XXTEA::IsHasHeader(data); })
        .Constant("DELTA", static_cast<int64_t>(XXTEA::DELTA));
}

}  // namespace cove::detail
