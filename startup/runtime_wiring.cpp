#include "startup/runtime_wiring.h"

#include "core/runtime_session.h"
#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "net/http/requests_in_flight.h"
#include "platform/services.h"
#include "net/tcp/network_event_mgr.h"
#include "script/lua_script.h"
#include "startup/game.h"
#include "startup/version_config.h"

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

void InstallRuntimeWiring() {
    RuntimeSession::SetQuitWait(&WaitForGameRequestsAtQuit);
    net::GameHttp::Instance()->SetSetupSource(&GameHttpSetup);
    StorageManager::Instance().SetUploader(GameServerUploader());
    LuaScript::SetNetworkEventPump([] { net::NetworkEventMgr::Update(); });
}

}  // namespace cove
