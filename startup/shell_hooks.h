#pragma once
// The seams through which the shell reaches pieces that live in higher
// folders: the UI root and the image toolkit (widgets/), the extension
// functions and game utilities (widgets/), and the login SDK with its account
// panels (login/). Those folders implement the interfaces and fill the hooks
// when their component types register; an empty hook means the piece is not
// linked, and the shell then does without it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cove {

class Node;
class Component;
class CanvasScaler;
class RectTransform;

// The UI root component as the shell uses it.
class ShellUIRoot {
public:
    virtual ~ShellUIRoot() = default;
    // Names the root node "UIRoot" and prepares the capture component.
    virtual void InitRoot() = 0;
    // The root node itself.
    virtual Node* Root() const = 0;
    virtual Node* TopLayer() const = 0;
    virtual std::vector<CanvasScaler*> UIScaler() const = 0;
};

// A set of downloaded pictures kept under text keys (the image toolkit).
class ShellImages {
public:
    virtual ~ShellImages() = default;
    virtual bool LoadImageByStr(const std::string& key, const std::string& strFormat) = 0;
    virtual int GetCount() const = 0;
    virtual void Clear() = 0;
    // Puts each picture into the node at its key's path below `tGo`.
    virtual void UpdateUI(Node* tGo) = 0;
};

// The login SDK's result: code (0 success), value (error number), text (the token on success).
using LoginSdkResult = std::function<void(int code, int value, const std::string& text)>;

struct ShellHooks {
    // --- widgets ---
    std::function<std::shared_ptr<ShellImages>()> createImages;
    // Cover-fits a rectangle to the UI resolution at the picture's aspect x : y.
    std::function<void(RectTransform* rt, int x, int y)> setRTScaleSuit;
    // Makes sure the "Managers" node exists.
    std::function<void()> initGameUtility;

    // --- login SDK ---
    // Signs in silently with a remembered account, or reports why not.
    std::function<void(LoginSdkResult handler)> autoLogin;
    // The account panel of the login screen: hand it the screen, tick it,
    // and show its login-list view.
    // `panel` is the panel's node.
    std::function<void(Node* panel, Component* uiLogin)> attachAccountPanel;
    std::function<void(Node* panel, float deltaTime)> updateAccountPanel;
    std::function<void(Node* panel)> showAccountLoginList;
    // Starts the platform SDK (notices, clipboard, social SDK); without it
    // the platform layer's own start runs.
    std::function<void()> initSdk;
    // Starts the social SDK once the screens are up (reports when it already is).
    std::function<void()> initSocialSdk;
};

// The process-wide hooks; main thread only.
ShellHooks& GetShellHooks();

}  // namespace cove
