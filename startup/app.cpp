#include "startup/app.h"

#include <exception>
#include <functional>

#include "assets/sprite_atlas_mgr.h"
#include "base/console.h"
#include "core/log_man.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "platform/services.h"
#include "startup/ani_curves.h"
#include "startup/game.h"
#include "startup/version_config.h"

namespace cove {

COVE_REGISTER_COMPONENT(App) {
    type.Field("m_ResourcesMode", &App::m_ResourcesMode)
        .Field("m_IsPersistentLua", &App::m_IsPersistentLua)
        .Field("m_IsPersistentConfig", &App::m_IsPersistentConfig)
        .Field("m_IsSimLocalConfig", &App::m_IsSimLocalConfig)
        .Field("m_IsSimLocalRes", &App::m_IsSimLocalRes)
        .Field("m_IsSimLocalScript", &App::m_IsSimLocalScript)
        .Field("m_IsSDK", &App::m_IsSDK)
        .Field("m_UrlID", &App::m_UrlID)
        .Field("m_IsDevLocalScript", &App::m_IsDevLocalScript)
        .Field("m_VtResolution", &App::m_VtResolution)
        .Field("m_IsSDKRelease", &App::m_IsSDKRelease)
        .Field("startKey", &App::startKey);
    // The key can be set from a scene but reads back as the empty text, so
    // that copies of the node and files written from it never carry it.
    type.Property<std::string>(
        "m_KeyRecordFile", [](const App&) { return std::string(); },
        [](App& app, std::string key) { app.m_KeyRecordFile = std::move(key); });
}

void App::Start() {
    node()->engine()->SetTargetFrameRate(60);
    LogMan::Init(Services::App().PersistentDataPath());
    if (SpriteAtlasMgr* atlases = SpriteAtlasMgr::Instance()) atlases->Init();
    if (m_KeyRecordFile.empty()) {
        // Without a key start-up goes no further than the lookup.
        Ref<App> self(this);
        VersionConfig::AutoLoadRecord(
            [self](const std::string& key) {
                if (App* app = self.Get()) app->SetupRecord(key);
            },
            false);
        return;
    }
    VersionConfig::LoadRecord(m_KeyRecordFile);
    SetupRecord(m_KeyRecordFile);
}

void App::SetupRecord(const std::string& key) {
    VersionConfig::SetupFTP(m_UrlID);
    VersionConfig::SetupSetting(*this);
    RequestRecordFile(key);
    RequestSettingFile();
}

bool App::StartDownload(const std::string& fileName, std::function<void(int)> handler) {
    if (!node() || !node()->engine() || !IsActiveAndEnabled() || Destroyed()) {
        LogMan::Debug("****** App: cannot start the download of " + fileName);
        return false;
    }
    try {
        StartTask(VersionConfig::DownloadInfo(std::move(handler), fileName));
        return true;
    } catch (const std::exception& e) {
        LogMan::Debug(std::string(e.what()));
        return false;
    }
}

void App::RequestRecordFile(const std::string& key) {
    Ref<App> self(this);
    auto handler = [self, key](int code) {
        if (App* app = self.Get()) app->OnRecordState(key, code);
    };
    if (!StartDownload(std::string(VersionConfig::FILE_NAME_RECORD), handler)) OnRecordState(key, -1);
}

void App::RequestSettingFile() {
    Ref<App> self(this);
    auto handler = [self](int code) {
        if (App* app = self.Get()) app->OnSettingState(code);
    };
    if (!StartDownload(std::string(VersionConfig::FILE_NAME_SETTING), handler)) OnSettingState(-1);
}

void App::OnRecordState(const std::string& key, int code) {
    LogMan::Debug("****** record state : " + std::to_string(code));
    if (code == 0) {
        VersionConfig::LoadRecord(key);
        VersionConfig::SetupFTP(m_UrlID);
    } else if (code == -1) {
        // The stored copy may be what failed: fall back to the built-in one.
        if (VersionConfig::SafeDeleteChannelFile(VersionConfig::FILE_NAME_RECORD)) {
            VersionConfig::LoadRecord(key);
            VersionConfig::SetupFTP(m_UrlID);
        }
    }
    DoStartGame(1000);
}

void App::OnSettingState(int code) {
    if (code == 0) VersionConfig::SetupSetting(*this);
    DoStartGame(1);
}

void App::DoStartGame(int id) {
    if (gameStarted_) return;
    startKey += id;
    if (startKey <= 1000) {
        Console::Log("****** DoStartGame:" + std::to_string(id));
        return;
    }
    Engine* engine = node() ? node()->engine() : nullptr;
    Node* curvesNode = engine ? engine->FindNode(CURVES_NODE) : nullptr;
    AniCurves* curves = curvesNode ? curvesNode->GetComponent<AniCurves>() : nullptr;
    if (!curves) {
        Console::Error(std::string("###### App: the first scene has no \"") + CURVES_NODE +
                       "\" node with AniCurves; the game cannot start");
        return;
    }
    engine->KeepAcrossScenes(curvesNode);
    gameStarted_ = true;
    Game::Instance()->InitGame(m_ResourcesMode, m_IsSimLocalRes, m_IsSimLocalConfig, m_IsPersistentConfig,
                               m_IsSimLocalScript, m_IsPersistentLua, m_IsDevLocalScript, m_IsSDK, m_UrlID,
                               curves, m_VtResolution, m_IsSDKRelease);
}

}  // namespace cove
