// AES (the config cipher) for scripts: results, or nil and the reason.
//   local plain, err = AES.Instance:DecryptToStr(bytes)
// The key is installed by the start-up code; scripts can neither read nor set it.
#include <tuple>

#include "core/aes.h"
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
        .Property("IsMultThread", &AES::GetIsMultThread, &AES::SetIsMultThread);
}

}  // namespace cove::detail
