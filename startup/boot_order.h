#pragma once
// The boot order, in one place. Each step starts when the one before it has
// reported, so the steps are the functions below and the few places that
// call them:
//
//   1. record       App::Start: target frame rate, the logger, the atlas
//                   manager, then the package record decrypted with the
//                   record key (VersionConfig::LoadRecord).
//   2. run settings App::SetupRecord: the stored run settings applied, and
//                   fresh copies of the record and the run settings fetched
//                   side by side; once both have reported, App::DoStartGame
//                   runs Game::InitGame, which runs steps 3 and 4.
//   3. managers     StartManagers: the runtime assembled (component types,
//                   wiring, the shell installed), then network events, game
//                   utilities, the HTTP client, the asset manager, storage,
//                   localisation, the background worker, the platform SDK.
//   4. shell        OpenShell: the UI root, the splash, the login screen and
//                   the social SDK.
//   5. login        UILogin: a successful game login stores the token and
//                   the group and calls Game::DoUpdate.
//   6. update       OpenUpdate: the login screen closes and the update screen
//                   opens; its pipeline ends with Shell::OnUpdateDone.
//   7. script start StartScripts: LuaManager starts the script program.
//
// Main thread only.
namespace cove {

class Game;

namespace boot {

// The run settings that choose how the asset manager finds content.
struct ManagerSettings {
    int mode = 0;
    bool isSimLocalRes = false;
    bool isSimLocalConfig = false;
    bool isPersistentConfig = false;
    bool isSimLocalScript = false;
    bool isPersistentScript = false;
    bool isDevLocalScript = false;
};

// Step 3. Game's server selector and SDK flag must be set: the HTTP client
// builds its URL table from them.
void StartManagers(const ManagerSettings& settings);
// Step 4.
void OpenShell(Game& game);
// Step 6.
void OpenUpdate(Game& game);
// Step 7.
void StartScripts();

}  // namespace boot
}  // namespace cove
