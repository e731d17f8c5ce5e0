// Rijndael (the text cipher) for scripts: results, or nil and the reason.
//   local text, err = Rijndael.Instance:DecryptBase64(b64)      -- the installed key
//   local text, err = Rijndael.Instance:DecryptBase64(b64, key)
//   local ok, err = Rijndael.Instance:SetEncryptKey(key)         -- a game's own key
// The installed key can be used and replaced but not read back by scripts.
#include <tuple>

#include "core/detail/cipher_key_lua.h"
#include "core/rijndael.h"
#include "script/bridge/lua_bind.h"

namespace cove::detail {

void BindRijndael(lua_State* L) {
    lua::Class<Rijndael>(L, "Rijndael")
        .Singleton([] { return &Rijndael::Instance(); })
        .Method("SetEncryptKey",
                [](Rijndael& r, const std::optional<std::string>& key) {
                    std::string reason;
                    bool ok = r.SetEncryptKey(key, &reason);
                    return KeyInstalled(ok, std::move(reason));
                })
        .Method("Encrypt",
                [](const Rijndael& r, const std::string& d) {
                    return lua::CallForTextOrReason([&](std::string* e) { return r.Encrypt(d, e); });
                })
        .Method("Decrypt",
                [](const Rijndael& r, const std::string& d) {
                    return lua::CallForTextOrReason([&](std::string* e) { return r.Decrypt(d, e); });
                })
        .Static("EncryptBytes",
                [](const std::string& d, const std::string& k) {
                    return lua::CallForTextOrReason(
                        [&](std::string* e) { return Rijndael::EncryptBytes(d, k, e); });
                })
        .Static("DecryptBytes",
                [](const std::string& d, const std::string& k) {
                    return lua::CallForTextOrReason(
                        [&](std::string* e) { return Rijndael::DecryptBytes(d, k, e); });
                })
        .Method(
            "EncryptBase64",
            [](const Rijndael& r, const std::string& d, std::optional<std::string> key) {
                return lua::CallForTextOrReason([&](std::string* e) { return r.EncryptBase64(d, key, e); });
            })
        .Method("DecryptBase64", [](const Rijndael& r, const std::string& d, std::optional<std::string> key) {
            return lua::CallForTextOrReason([&](std::string* e) { return r.DecryptBase64(d, key, e); });
        });
}

}  // namespace cove::detail
