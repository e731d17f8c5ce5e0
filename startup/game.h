#pragma once
// The game shell: the process-wide object that starts the managers in their
// fixed order, builds the UI root and fits its scaling to the screen, opens
// the splash, login and update screens, and owns the one standard message
// box, the version texts, the login token and the player's group.
//
// Main thread only. The screens it opens reach it through shell/shell.h,
// which GameShell (startup/game_shell.h) implements over this class. The
// steps it runs are those of the boot order (startup/boot_order.h).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/singleton.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/node.h"
#include "engine/object.h"
#include "hotupdate/version_update.h"
#include "startup/ani_curves.h"
#include "widgets/image_tookit.h"
#include "widgets/ui_root.h"

namespace cove {

class Text;

class Game : public Singleton<Game> {
public:
    using Action = std::function<void()>;

    // Template names of the screens the shell opens.
    static constexpr const char* DEF_STR_PREFAB_ROOT = "Prefabs/UIRoot";
    static constexpr const char* DEF_STR_PREFAB_LOGO = "Prefabs/UI_SplashLogo";
    static constexpr const char* DEF_STR_PREFAB_LOGIN = "prefabs/UI_PageLogin";
    static constexpr const char* DEF_STR_PREFAB_VERSION = "Prefabs/UI_VersionUpdate";
    static constexpr const char* DEF_STR_PREFAB_DIALOG = "Prefabs/UI_DialogStatic";

    // The shared animation curves of the boot scene.
    Ref<AniCurves> MonoCurves;
    std::string StrVerApp = "0.0.0";
    std::string StrVerRes = "0";
    // The UI reference resolution, fitted to the screen's aspect by InitUI.
    Vec2 Resolution;
    // Login through the login SDK.
    bool IsSDK = false;
    bool IsSDKRelease = false;
    // The server selector: names the "server_info" member the HTTP layer uses.
    int UrlSelector = 0;
    // Set by the login screen's clear button; read by scripts.
    bool IsClearAccount = false;

    Ref<Node> m_Entity;
    Ref<Node> m_GoLogo;
    Ref<Node> m_GoLogin;
    // The update screen's component.
    Ref<VersionUpdate> m_GoVer;
    Ref<Node> m_GoDialog;
    // The configured background images of the splash; none until LoadBackgrounds.
    std::shared_ptr<ImageTookit> m_Images;

    // Starts the managers, builds the UI and opens the splash and login screens.
    void InitGame(int mode, bool isSimLocalRes, bool isSimLocalConfig, bool isPersistentConfig,
                  bool isSimLocalScript, bool isPersistentScript, bool isDevLocalScript, bool isSDK,
                  int urlId, AniCurves* curves, Vec2 uiResolution, bool isSDKRelease);
    // Closes the login screen and opens the update screen.
    void DoUpdate();

    // Finds "Entity", builds the UI root under it and fits its scalers.
    void InitUI();
    // Fits `Resolution` to the screen's aspect and sets every scaler of the root.
    void InitCanvasScaler(UIRoot& root);
    // Fits `Resolution` to a screen size; the scalers' match value (0 width, 1 height).
    float FitResolution(int screenWidth, int screenHeight);

    bool LoadBackgrounds();
    void OpenUISplashLogo();
    void CloseUISplashLogo();
    void OpenUILogin();
    void CloseUILogin();
    void OpenUIVersionUpdate();
    void CloseUIVersionUpdate();
    void OpenUIDebug();

    // The standard message box: title text 1022, the message, and two
    // buttons labelled by localised ids (a button whose id is <= 0 is
    // hidden). A given action replaces the button's listeners; without one
    // the button keeps those it had. An open box is reused.
    void ShowMsgBox(const std::string& strDes, int langLeft, int langRight, std::function<void()> tFunLeft,
                    std::function<void()> tFunRight);
    void CloseMsgBox();

    // Each non-empty argument replaces its version text.
    void SetVer(const std::string& appVer, const std::string& resVer);
    // "<app>_<res>_<group>" into the text.
    void SetUIVer(Text* txt) const;
    std::string VersionLine() const;
    // The group, or "0" before any login.
    std::string GetGroup() const;
    void SetGroup(const std::string& g) { m_Group = g; }
    // The login token; none until one is stored.
    const std::optional<std::string>& GetToken() const { return m_Token; }
    void SetToken(std::optional<std::string> v) { m_Token = std::move(v); }

    // The UI root and the boot scene's "Entity" node (none before InitUI).
    cove::UIRoot* UIRoot() const { return m_UIRoot.Get(); }
    Node* Entity() const { return m_Entity.Get(); }
    // The root's top layer, where the shell's screens go; none without a root.
    Node* TopLayer() const;

private:
    Node* OpenUnderTopLayer(const char* templateName);
    void SetupDialogButton(Node& dialog, const char* path, int lang, std::function<void()> action);

    std::optional<std::string> m_Token;
    std::string m_Group;
    Ref<cove::UIRoot> m_UIRoot;
    // The update screen's node (its component may be missing from a template).
    Ref<Node> verScreen_;
};

}  // namespace cove
