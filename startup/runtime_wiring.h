#pragma once
// The connections between subsystems that must not name each other: the
// layers below start-up offer seams, and start-up fills them.
#include "core/storage_manager.h"
#include "net/http/game_http.h"

namespace cove {

// The save upload: a signed, compressed POST through HttpMono.SendToGS
// whose reply comes back on the main thread.
StorageManager::Uploader GameServerUploader();

// What GameHttp builds its URL table from: the package record's
// "server_info", the game shell's selector and login flag.
net::GameHttp::Setup GameHttpSetup();

// Installs GameHttpSetup as GameHttp's setup source, GameServerUploader on
// StorageManager::Instance() and NetworkEventMgr::Update as the network
// pump of LuaScript. Programs call it once at start, before Init calls.
void InstallRuntimeWiring();

}  // namespace cove
