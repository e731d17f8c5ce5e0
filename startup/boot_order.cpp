#include "startup/boot_order.h"

#include "assets/asset_manager.h"
#include "assets/language_manager.h"
#include "core/log_man.h"
#include "core/storage_manager.h"
#include "core/thread_worker.h"
#include "login/fb_manager.h"
#include "login/sdk_manager.h"
#include "net/http/http_mono.h"
#include "net/tcp/network_event_mgr.h"
#include "script/lua_manager.h"
#include "startup/game.h"
#include "startup/runtime_wiring.h"
#include "widgets/game_utility.h"

namespace cove::boot {

void StartManagers(const ManagerSettings& s) {
    // The layers below reach the record, the save upload, the network pump
    // and the shell through the seams this fills.
    InstallRuntimeWiring();
    net::NetworkEventMgr::Start();
    GameUtility::Init();
    if (auto* http = net::HttpMono::Instance()) http->Init();
    if (auto* assets = AssetManager::Instance())
        assets->Init(s.mode, s.isSimLocalRes, s.isSimLocalConfig, s.isPersistentConfig, s.isSimLocalScript,
                     s.isPersistentScript, s.isDevLocalScript);
    StorageManager::Instance().Init();
    LanguageManager::Instance()->Init();
    ThreadWorker::Instance().Init();
    // The platform SDK (notices, clipboard, adverts, the social SDK's start).
    SdkManager::Instance()->InitSdk();
}

void OpenShell(Game& game) {
    game.InitUI();
    game.OpenUISplashLogo();
    game.OpenUILogin();
    FBManager().Initialize();
}

void OpenUpdate(Game& game) {
    game.CloseUILogin();
    game.OpenUIVersionUpdate();
}

void StartScripts() {
    LogMan::Info("------ Lua Start");
    LuaManager* lua = LuaManager::Instance();
    if (!lua) {
        LogMan::Error("###### Lua Start: no LuaManager");
        return;
    }
    lua::CallResult result = lua->StartLua();
    if (!result.ok) LogMan::Error("###### Lua Start: " + result.message);
}

}  // namespace cove::boot
