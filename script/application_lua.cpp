// Application: the platform's app services that scripts reach.
#include "engine/engine.h"
#include "platform/services.h"
#include "bridge/lua_bind.h"
#include "script/detail/script_bindings.h"

namespace cove::detail {

namespace {
struct Application {};
}  // namespace

void BindApplication(lua_State* L) {
    lua::Class<Application>(L, "Application")
        .Static("Quit", [](std::optional<int> code) { Services::App().Quit(code.value_or(0)); })
        // Tells every component now that the app goes to the background
        // (true) or comes back (false); headless runs and tests switch it so.
        .Static("SendApplicationPause",
                [](bool paused) {
                    if (Engine* engine = Engine::Current()) engine->SendApplicationPause(paused);
                })
        .StaticProperty("platform", [] { return Services::App().PlatformName(); })
        .StaticProperty("version", [] { return Services::App().AppVersion(); })
        .StaticProperty("persistentDataPath", [] { return Services::App().PersistentDataPath(); });
}

}  // namespace cove::detail
