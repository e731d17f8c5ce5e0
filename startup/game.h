#pragma once
// The game shell: the process-wide object that starts the managers and owns
// the start-up screens, the version texts, the login token and the server
// selector.
#include "core/singleton.h"

namespace cove {

class Game : public Singleton<Game> {
public:
    // Login through the login SDK.
    bool IsSDK = false;
    // The server selector: names the "server_info" member the HTTP layer uses.
    int UrlSelector = 0;
};

}  // namespace cove
