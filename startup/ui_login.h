#pragma once
// The game login screen: it obtains a login token (the device identifier in
// an input field, or the login SDK's silent sign-in) and exchanges it with
// the user centre for the game token and the player's group, then hands over
// to the update screen through Game::DoUpdate.
//
// Every tap on the login button sends one more request, also while one is in
// flight. Replies run on the main thread; a reply that arrives after the
// screen has gone does nothing.
#include <functional>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/ui.h"
#include "shell/login_screen.h"

namespace cove {

class UI_AccountLoginPanel;

class UILogin : public LoginScreen {
    COVE_COMPONENT(UILogin)

public:
    static constexpr int kLoginPacketId = 30001;
    // The spinner turns in steps: -30 degrees every 0.06 seconds.
    static constexpr double kSpinStepSeconds = 0.06;
    static constexpr float kSpinStepDegrees = -30;
    static constexpr int kLangRetry = 1021;
    static constexpr int kLangSdkLoginFailed = 1023;

    Ref<RectTransform> m_RTransSDK;
    Ref<RectTransform> m_RTransLocal;
    Ref<Image> m_ImgLoading;
    Ref<Text> m_TxtVer;
    Ref<InputField> m_Input;
    float m_Tick = 0;
    // The node of the login SDK's account panels (UI_AccountLoginPanel).
    Ref<Node> uI_AccountLoginPanel;
    Ref<Node> m_GoTip;
    Ref<Node> m_GoSDKRelease;

    void SetWaitingUI(bool isShow) override;
    void InitSDKRelease();
    // kept: lower-case first letter; the account panels call it by this name
    void onBtnClicked(Button* btn);
    void OnSDKButton(Button* btn);
    void AutoLogin() override;
    void SetClearAccount();
    // Sends the login request; the token itself is never printed.
    void SendTokenToServer(const std::string& token, int type) override;
    // A floating notice that rises and fades.
    void OnTipMessage(const std::string& msg) override;

    // The login SDK's silent sign-in: code (0 success), value (error
    // number), text (the token on success). The default asks
    // LoginSDKManager::Instance(); tests put a stand-in here.
    using SdkResult = std::function<void(int code, int value, const std::string& text)>;
    using SdkSignIn = std::function<void(SdkResult handler)>;
    static SdkSignIn& SilentSignIn();

    // The reply's outcome: success with the optional "token" and "userGroup",
    // a failure (message box), or a success reply without "data".
    struct LoginReply {
        enum Kind { Success, Failure, NoData } kind = Failure;
        std::optional<std::string> token;
        std::optional<std::string> group;
    };
    static LoginReply ReadLoginReply(int state, const std::string& reply);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    // The account panel component on uI_AccountLoginPanel, if any.
    UI_AccountLoginPanel* AccountPanel() const;
    void WireButtons();
    void OnLoginReply(int state, const std::string& reply, const std::string& token, int type);
    void OnSdkLogin(int code, int value, const std::string& text);
};

}  // namespace cove
