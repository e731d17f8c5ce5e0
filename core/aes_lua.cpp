// AES (the config cipher) for scripts: results, or nil and the reason.
//   local plain, err = AES.Instance:DecryptToStr(bytes)
//   local ok, err = AES.Instance:SetEncryptKey("game's own key")
//   local key = AES.Instance:GetKeyBytes("text")   -- or AES.GetKeyBytes("text")
// The start-up code installs the record's key; scripts may install their own
// (a game encrypting its own data) but cannot read a key back (GetKeyName
// stays unbound).
#include <tuple>

#include "core/aes.h"
#include "core/detail/cipher_key_lua.h"
#include "bridge/lua_bind.h"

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
        // The cipher on an explicit 16-byte key (nil and the reason otherwise).
        .Method("AESEncrypt",
                [](AES& a, const std::string& data, const std::string& keyBytes, bool isDecode, bool isMultThread) {
                    return lua::CallForTextOrReason(
                        [&](std::string* e) { return a.AESEncrypt(data, keyBytes, isDecode, isMultThread, e); });
                })
        // A key text as the 16 key bytes the cipher uses (pure: no key is
        // read), through the instance as the other operations or on the class.
        .Overloads("GetKeyBytes", lua::Overload([](AES&, const std::string& key) { return AES::GetKeyBytes(key); }),
                   lua::Overload([](const std::string& key) { return AES::GetKeyBytes(key); }))
        .Property("m_IsMultThread", &AES::GetIsMultThread, &AES::SetIsMultThread)
        .Constant("m_iROUNDS", AES::m_iROUNDS)
        .Constant("DEF_ALIGNMENT_16", static_cast<int>(AES::DEF_ALIGNMENT_16));
}

}  // namespace cove::detail
