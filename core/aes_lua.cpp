// AES (the config cipher) for scripts: results, or nil and the reason.
//   local plain, err = AES.Instance:DecryptToStr(bytes)
// The key is installed by the start-up code; scripts can neither read nor set it.
#include <tuple>

#include "core/aes.h"
#include "script/lua_bind.h"

namespace cove::detail {

namespace {
using Outcome = std::tuple<std::optional<std::string>, std::optional<std::string>>;

template <typename F>
Outcome Run(F&& f) {
    std::string error;
    std::optional<std::string> out = f(&error);
    if (out) return {std::move(out), std::nullopt};
    return {std::nullopt, error};
}
}  // namespace

void BindAES(lua_State* L) {
    lua::Class<AES>(L, "AES")
        .Singleton([] { return &AES::Instance(); })
        .Method("Encrypt", [](AES& a, const std::string& data) { return Run([&](std::string* e) { return a.Encrypt(data, e); }); })
        .Method("Decrypt", [](AES& a, const std::string& data) { return Run([&](std::string* e) { return a.Decrypt(data, e); }); })
        .Method("DecryptToStr",
                [](AES& a, const std::string& data) { return Run([&](std::string* e) { return a.DecryptToStr(data, e); }); })
        .Property("IsMultThread", &AES::GetIsMultThread, &AES::SetIsMultThread);
}

}  // namespace cove::detail
