#include "startup/runtime_wiring.h"

#include "assets/assets_components.h"
#include "core/runtime_session.h"
#include "engine/engine_components.h"
#include "hotupdate/hotupdate_components.h"
#include "login/login_components.h"
#include "net/http/game_http.h"
#include "net/http/http_components.h"
#include "net/http/http_mono.h"
#include "net/http/requests_in_flight.h"
#include "platform/services.h"
#include "net/tcp/network_event_mgr.h"
#include "script/lua_script.h"
#include "script/script_components.h"
#include "shell/shell_components.h"
#include "startup/game.h"
#include "startup/game_shell.h"
#include "startup/startup_components.h"
#include "startup/version_config.h"
#include "widgets/widgets_components.h"

namespace cove {

StorageManager::Uploader GameServerUploader() {
    return [](net::ParamMap params, StorageManager::ReplyHandler onReply) {
        net::HttpMono::SendToGS(StorageManager::kUploadPacketId, std::string(StorageManager::kUploadPath),
                                std::move(params),
                                [onReply = std::move(onReply)](int state, int64_t, const std::string& reply,
                                                               const std::any&) { onReply(state, reply); });
    };
}

net::GameHttp::Setup GameHttpSetup() {
    const Game& game = *Game::Instance();
    return {VersionConfig::GetJson("server_info"), game.UrlSelector, game.IsSDK};
}

void WaitForGameRequestsAtQuit() {
    const auto bound = std::chrono::milliseconds(Services::Build().GetInt("quit_wait_ms", kQuitWaitMs));
    net::RequestsInFlight::Instance().WaitAtQuit(bound, [] { net::GameHttp::Instance()->onUpdateMainThread(); });
}

void RegisterRuntimeComponents() {
    RegisterEngineComponents();
    RegisterAssetsComponents();
    RegisterHttpComponents();
    RegisterScriptComponents();
    RegisterShellComponents();
    RegisterHotupdateComponents();
    RegisterLoginComponents();
    RegisterWidgetsComponents();
    RegisterStartupComponents();
}

void InstallRuntimeWiring() {
    RegisterRuntimeComponents();
    InstallShell(&GameShell::Instance());
    RuntimeSession::SetQuitWait(&WaitForGameRequestsAtQuit);
    net::GameHttp::Instance()->SetSetupSource(&GameHttpSetup);
    StorageManager::Instance().SetUploader(GameServerUploader());
    LuaScript::SetNetworkEventPump([] { net::NetworkEventMgr::Update(); });
}

}  // namespace cove
