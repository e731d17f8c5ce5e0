#pragma once
// The login SDK's stand-alone views: binding choices, terms acceptance,
// agreement text, loading, a floating hint and a two-choice dialog, with
// texts from the SDK's own table (every text node whose name holds "pretxt"
// shows the SDK text of the number after those six letters).
//
// Nothing in the runtime opens it; scripts and scene templates may. It
// destroys its own node after a successful login or binding tip, and after
// a confirmed binding dialog.
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/ui.h"
#include "login/login_sdk_manager.h"

namespace cove {

class UI_AcceptView;
class UI_BindingView;
class UI_XieYiView;

class UI_LoginSDK : public Component {
    COVE_COMPONENT(UI_LoginSDK)

public:
    using PanelType = LoginSDKManager::PanelType;
    static constexpr int kTipLoginDone = 161;
    static constexpr int kTipBindDone = 179;
    static constexpr int kTipFailed = 182;
    static constexpr int kResultAlreadyBound = 2100;
    static constexpr int kResultNotice = 2104;
    // The hint starts here and rises to kHintTopY over 1 s, then fades over 0.5 s.
    static constexpr float kHintStartX = -100;
    static constexpr float kHintTopY = 150;
    static constexpr double kHintRiseSeconds = 1.0;
    static constexpr double kHintFadeSeconds = 0.5;

    // kept: scripts assign it by this name
    std::function<void(int)> OnBindSuceessToLua;
    // The pending sign-in value the binding dialog stores; nothing in the runtime sets it.
    std::string m_Token;

    Ref<Image> m_Background;
    Ref<Node> m_DialogView;
    Ref<Button> confirmBtn_;
    Ref<Button> cancelBtn_;
    Ref<Button> m_CloseBtn;
    Ref<Node> m_LoadingView;
    Ref<Node> m_HintView;
    Ref<Node> hintBg_;
    Ref<CanvasGroup> hintGroup_;
    Ref<Text> hintText_;
    Ref<UI_BindingView> m_BindView;
    Ref<UI_AcceptView> m_AcceptView;
    Ref<UI_XieYiView> m_XieYiView;

    // Shown and catching touches only when `isOn` is false: the background
    // keeps taps from the scene behind while a view waits for an answer.
    void EnableTouch(bool isOn);
    void ShowUIComponent(PanelType panelType);
    void ShowBindingView(std::function<void(int)> onSuccess);
    void ShowAcceptView(std::function<void(int)> onSuccess);
    void ShowXieYiView(int type);
    void ShowLoading(bool active);
    // kept: scripts pass the first argument by this name
    void ShowDialogView(std::function<void()> confrim, std::function<void()> cancel);
    void DisposeView();
    void ShowTip(const std::string& text, std::function<void()> action, bool isActive);
    void RequestFinishCallback(int pid, int state, int resultCode);

protected:
    void Awake() override;

private:
    void FindNodes();
    void FillSdkTexts();
    void ConfirmBinding();
    void CancelBinding();
};

}  // namespace cove
