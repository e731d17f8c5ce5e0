#pragma once
// The game shell: the process-wide object that starts the managers and owns
// the start-up screens, the version texts, the login token and the server
// selector.
#include <functional>
#include <string>

#include "core/singleton.h"
#include "engine/math.h"

namespace cove {

class Text;
class AniCurves;

class Game : public Singleton<Game> {
public:
    // Login through the login SDK.
    bool IsSDK = false;
    // The server selector: names the "server_info" member the HTTP layer uses.
    int UrlSelector = 0;
    // The versions shown on the start-up screens.
    std::string StrVerApp = "0.0.0";
    std::string StrVerRes = "0";

    // The standard message box: the message, the label ids of the two
    // buttons (<= 0 hides a button) and their actions.
    void ShowMsgBox(const std::string& strDes, int langLeft, int langRight, std::function<void()> tFunLeft,
                    std::function<void()> tFunRight);
    void CloseMsgBox();
    // Replaces each version text that is not empty.
    void SetVer(const std::string& appVer, const std::string& resVer);
    // "{app}_{res}_{group}" into the text.
    void SetUIVer(Text* txt);
    // The player's group, "0" before any login.
    std::string GetGroup() const { return m_Group.empty() ? "0" : m_Group; }
    void SetGroup(std::string g) { m_Group = std::move(g); }

    // Starts the shell once the boot component has its settings: `curves` is
    // the shared curves component, `uiResolution` the design resolution.
    void InitGame(int mode, bool isSimLocalRes, bool isSimLocalConfig, bool isPersistentConfig,
                  bool isSimLocalScript, bool isPersistentScript, bool isDevLocalScript, bool isSDK,
                  int urlId, AniCurves* curves, Vec2 uiResolution, bool isSDKRelease);

private:
    std::string m_Group;
};

}  // namespace cove
