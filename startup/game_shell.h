#pragma once
// The game shell as the screens below start-up see it (shell/shell.h): each
// call goes to Game::Instance(), and the update screen's "done" report goes
// on with the boot order's script start. InstallRuntimeWiring installs it.
#include "shell/shell.h"

namespace cove {

class GameShell : public Shell {
public:
    // The one instance that start-up installs.
    static GameShell& Instance();

    void ShowMsgBox(const std::string& strDes, int langLeft, int langRight, std::function<void()> tFunLeft,
                    std::function<void()> tFunRight) override;
    void CloseMsgBox() override;
    void SetVer(const std::string& appVer, const std::string& resVer) override;
    void SetUIVer(Text* txt) const override;
    std::string GetGroup() const override;
    bool SdkLogin() const override;
    Vec2 UIResolution() const override;
    std::string ContentServerUrl() const override;
    std::optional<AnimationCurve> SharedCurve(size_t index) const override;
    Node* UIRootNode() const override;
    void OnUpdateDone() override;
};

}  // namespace cove
