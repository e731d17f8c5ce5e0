#include "startup/game_shell.h"

#include "startup/ani_curves.h"
#include "startup/boot_order.h"
#include "startup/game.h"
#include "startup/version_config.h"
#include "widgets/ui_root.h"

namespace cove {

GameShell& GameShell::Instance() {
    static GameShell shell;
    return shell;
}

void GameShell::ShowMsgBox(const std::string& strDes, int langLeft, int langRight, std::function<void()> tFunLeft,
                           std::function<void()> tFunRight) {
    Game::Instance()->ShowMsgBox(strDes, langLeft, langRight, std::move(tFunLeft), std::move(tFunRight));
}

void GameShell::CloseMsgBox() {
    Game::Instance()->CloseMsgBox();
}

void GameShell::SetVer(const std::string& appVer, const std::string& resVer) {
    Game::Instance()->SetVer(appVer, resVer);
}

void GameShell::SetUIVer(Text* txt) const {
    Game::Instance()->SetUIVer(txt);
}

std::string GameShell::GetGroup() const {
    return Game::Instance()->GetGroup();
}

bool GameShell::SdkLogin() const {
    return Game::Instance()->IsSDK;
}

Node* GameShell::UIRootNode() const {
    auto* root = Game::Instance()->UIRoot();
    return root ? root->node() : nullptr;
}

Vec2 GameShell::UIResolution() const {
    return Game::Instance()->Resolution;
}

std::string GameShell::ContentServerUrl() const {
    const rapidjson::Value* ftp = VersionConfig::GetJson("ftp");
    return ftp && ftp->IsString() ? std::string(ftp->GetString(), ftp->GetStringLength()) : std::string();
}

std::optional<AnimationCurve> GameShell::SharedCurve(size_t index) const {
    AniCurves* curves = Game::Instance()->MonoCurves.Get();
    if (!curves || index >= curves->m_Curves.size()) return std::nullopt;
    return curves->m_Curves[index];
}

void GameShell::OnUpdateDone() {
    boot::StartScripts();
}

}  // namespace cove
