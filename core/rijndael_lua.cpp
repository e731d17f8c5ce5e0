// Rijndael (the text cipher) for scripts: results, or nil and the reason.
//   local text, err = Rijndael.Instance:DecryptBase64(b64)      -- the installed key
//   local text, err = Rijndael.Instance:DecryptBase64(b64, key)
//   local ok, err = Rijndael.Instance:SetEncryptKey(key)         -- a game's own key
//   local c, err = Rijndael.EncryptBytes(data, key)              -- or Rijndael.Instance:EncryptBytes
// The installed key can be used and replaced but not read back by scripts.
#include <tuple>

#include "core/detail/cipher_key_lua.h"
#include "core/rijndael.h"
#include "bridge/lua_bind.h"

namespace cove::detail {

namespace {

using ByteCipher = std::optional<std::string> (*)(std::string_view, std::string_view, std::string*);

auto Bytes(ByteCipher fn, const std::string& data, const std::string& key) {
    return lua::CallForTextOrReason([&](std::string* e) { return fn(data, key, e); });
}

}  // namespace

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
        // Class-level, and reached through the instance as well.
        .Overloads("EncryptBytes", lua::Overload([](const Rijndael&, const std::string& d, const std::string& k) {
                       return Bytes(&Rijndael::EncryptBytes, d, k);
                   }),
                   lua::Overload([](const std::string& d, const std::string& k) {
                       return Bytes(&Rijndael::EncryptBytes, d, k);
                   }))
        .Overloads("DecryptBytes", lua::Overload([](const Rijndael&, const std::string& d, const std::string& k) {
                       return Bytes(&Rijndael::DecryptBytes, d, k);
                   }),
                   lua::Overload([](const std::string& d, const std::string& k) {
                       return Bytes(&Rijndael::DecryptBytes, d, k);
                   }))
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
