#include "startup/game.h"

#include "core/log_man.h"

namespace cove {

// The start of the shell proper (managers, UI root, screens) is the shell's
// own work and fills this in; until then the shell keeps the selector and
// the login switch.
void Game::InitGame(int, bool, bool, bool, bool, bool, bool, bool isSDK, int urlId, AniCurves*, Vec2, bool) {
    IsSDK = isSDK;
    UrlSelector = urlId;
    LogMan::Info("****** Game.InitGame");
}

}  // namespace cove
