// XXTEA (the script cipher) for scripts: results, or nil and the reason.
//   local plain, err = XXTEA.Instance:Decrypt(bytes)   -- plain input comes back as it is
//   local ok, err = XXTEA.Instance:SetEncryptKey(sign, key)   -- a game's own script key
// Every operation is reached through the instance, as scripts call it, and,
// since the state belongs to the class, on the class itself too
// (XXTEA.Decrypt(bytes)). A key cannot be read back.
#include <tuple>

#include "core/detail/cipher_key_lua.h"
#include "core/xxtea.h"
#include "bridge/lua_bind.h"

namespace cove::detail {

namespace {

using Outcome = std::tuple<std::optional<std::string>, std::optional<std::string>>;
using Transform = std::optional<std::string> (*)(std::string_view, std::string*);

Outcome Run(Transform fn, const std::string& data) {
    std::string error;
    auto out = fn(data, &error);
    if (out) return {std::move(out), std::nullopt};
    return {std::nullopt, error};
}

KeyOutcome InstallKey(const std::optional<std::string>& sign, const std::optional<std::string>& key) {
    std::string reason;
    bool ok = XXTEA::SetEncryptKey(sign, key, &reason);
    return KeyInstalled(ok, std::move(reason));
}

}  // namespace

void BindXXTEA(lua_State* L) {
    constexpr auto kEncrypt = static_cast<Transform>(&XXTEA::Encrypt);
    constexpr auto kDecrypt = static_cast<Transform>(&XXTEA::Decrypt);
    lua::Class<XXTEA> cls(L, "XXTEA");
    cls.Singleton([] { return &XXTEA::Instance(); });
    cls.Overloads("Encrypt", lua::Overload([](XXTEA&, const std::string& d) { return Run(kEncrypt, d); }),
                  lua::Overload([](const std::string& d) { return Run(kEncrypt, d); }));
    cls.Overloads("Decrypt", lua::Overload([](XXTEA&, const std::string& d) { return Run(kDecrypt, d); }),
                  lua::Overload([](const std::string& d) { return Run(kDecrypt, d); }));
    cls.Overloads("SetEncryptKey",
                  lua::Overload([](XXTEA&, const std::optional<std::string>& sign,
                                   const std::optional<std::string>& key) { return InstallKey(sign, key); }),
                  lua::Overload([](const std::optional<std::string>& sign,
                                   const std::optional<std::string>& key) { return InstallKey(sign, key); }));
    cls.Overloads("IsHasHeader",
                  lua::Overload([](XXTEA&, const std::string& d) { return XXTEA::IsHasHeader(d); }),
                  lua::Overload([](const std::string& d) { return XXTEA::IsHasHeader(d); }));
    // A key text as the 16 key bytes (pure: no key is read).
    cls.Overloads("XXTeaKeyToBytes",
                  lua::Overload([](XXTEA&, const std::string& k) { return XXTEA::XXTeaKeyToBytes(k); }),
                  lua::Overload([](const std::string& k) { return XXTEA::XXTeaKeyToBytes(k); }));
    cls.Constant("DELTA", static_cast<int64_t>(XXTEA::DELTA));
}

}  // namespace cove::detail
