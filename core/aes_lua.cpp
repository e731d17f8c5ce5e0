// AES (the config cipher) for scripts: results, or nil and the reason.
//   local plain, err = AES.Instance:DecryptToStr(bytes)
//   local ok, err = AES.Instance:SetEncryptKey("game's own key")
// The start-up code installs the record's key; scripts may install their own
// (a game encrypting its own data) but cannot read a key back.
#include <tuple>

#include "core/aes.h"
#include "core/detail/cipher_key_lua.h"
#include "script/bridge/lua_bind.h"

namespace cove::detail {

void BindAES(lua_State* L) {
    lua::Class<AES>(L, "AES")
        .Singleton([] { return &AES::Instance(); })
        .Method("Encrypt",
                [](AES& a, const std::string& data) {
                    return lua::CallForTextOrReason([&](std::string* e) { return a.Encrypt(data, e); });
                })
        .Method("Decrypt",
                [](AES& a, const std::string& data) {
                    return lua::CallForTextOrReason([&](std::string* e) { return a.Decrypt(data, e); });
                })
        .Method("DecryptToStr",
                [](AES& a, const std::string& data) {
                    return lua::CallForTextOrReason([&](std::string* e) { return a.DecryptToStr(data, e); });
                })
        .Method("SetEncryptKey",
                [](AES& a, const std::optional<std::string>& key, std::optional<bool> isMultThread) {
                    std::string reason;
                    bool ok = a.SetEncryptKey(key, isMultThread.value_or(false), &reason);
                    return KeyInstalled(ok, std::move(reason));
                })
        .Property("IsMultThread", &AES::GetIsMultThread, &AES::SetIsMultThread);
}

}  // namespace cove::detail
