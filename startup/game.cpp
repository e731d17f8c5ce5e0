#include "startup/game.h"

#include "core/log_man.h"
#include "engine/ui.h"

namespace cove {

// The start of the shell proper (managers, UI root, screens) is the shell's
// own work and fills this in; until then the shell keeps the selector and
// the login switch.
void Game::InitGame(int, bool, bool, bool, bool, bool, bool, bool isSDK, int urlId, AniCurves*, Vec2, bool) {
    IsSDK = isSDK;
    UrlSelector = urlId;
    LogMan::Info("****** Game.InitGame");
}

void Game::ShowMsgBox(const std::string& strDes, int langLeft, int langRight, std::function<void()> tFunLeft,
                      std::function<void()> tFunRight) {}

void Game::CloseMsgBox() {}

void Game::SetVer(const std::string& appVer, const std::string& resVer) {
    if (!appVer.empty()) StrVerApp = appVer;
    if (!resVer.empty()) StrVerRes = resVer;
}

void Game::SetUIVer(Text* txt) {
    if (txt) txt->text = StrVerApp + "_" + StrVerRes + "_" + GetGroup();
}

}  // namespace cove
