#pragma once
// The one place that assembles the runtime: every folder's component types,
// and the connections between subsystems that must not name each other (the
// layers below start-up offer seams, and start-up fills them).
#include "core/storage_manager.h"
#include "net/http/game_http.h"

namespace cove {

// The save upload: a signed, compressed POST through HttpMono.SendToGS
// whose reply comes back on the main thread.
StorageManager::Uploader GameServerUploader();

// What GameHttp builds its URL table from: the package record's
// "server_info", the game shell's selector and login flag.
net::GameHttp::Setup GameHttpSetup();

// The bound of the quit wait when the build settings give no "quit_wait_ms".
constexpr int kQuitWaitMs = 3000;

// At an orderly quit: delivers the replies of the game-server requests in
// flight (save uploads among them) for up to "quit_wait_ms", then ends and
// logs the rest.
void WaitForGameRequestsAtQuit();

// Registers the component types of every folder, each through its folder's
// registration function, so that scenes and templates can name them.
void RegisterRuntimeComponents();

// Assembles the runtime: RegisterRuntimeComponents, the game shell for the
// screens (GameShell on shell/shell.h), GameHttpSetup as GameHttp's setup
// source, GameServerUploader on StorageManager::Instance(),
// NetworkEventMgr::Update as the network pump of LuaScript and
// WaitForGameRequestsAtQuit as the session's quit wait. Programs call it once
// at start, before the first scene loads; calling it again changes nothing.
void InstallRuntimeWiring();

}  // namespace cove
