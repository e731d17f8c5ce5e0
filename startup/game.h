#pragma once
// The game shell: the process-wide object that starts the managers and owns
// the start-up screens, the version texts, the login token and the server
// selector.
#include "core/singleton.h"
#include "engine/math.h"

namespace cove {

class AniCurves;

class Game : public Singleton<Game> {
public:
    // Login through the login SDK.
    bool IsSDK = false;
    // The server selector: names the "server_info" member the HTTP layer uses.
    int UrlSelector = 0;

    // Starts the shell once the boot component has its settings: `curves` is
    // the shared curves component, `uiResolution` the design resolution.
    void InitGame(int mode, bool isSimLocalRes, bool isSimLocalConfig, bool isPersistentConfig,
                  bool isSimLocalScript, bool isPersistentScript, bool isDevLocalScript, bool isSDK,
                  int urlId, AniCurves* curves, Vec2 uiResolution, bool isSDKRelease);
};

}  // namespace cove
