#include "startup/game.h"

#include "engine/ui.h"

namespace cove {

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
