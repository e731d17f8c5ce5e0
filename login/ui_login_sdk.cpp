#include "login/ui_login_sdk.h"

#include <charconv>

#include "engine/engine.h"
#include "engine/tween.h"
#include "login/login_net_http.h"
#include "login/sdk_language_manager.h"
#include "login/ui_accept_view.h"
#include "login/ui_binding_view.h"
#include "login/ui_xie_yi_view.h"
#include "platform/services.h"

namespace cove {

// The pending sign-in value stays out of the reflected fields: those are what
// scene files, copies and diagnostics see.
COVE_REGISTER_COMPONENT(UI_LoginSDK) {
    type.Field("m_Background", &UI_LoginSDK::m_Background)
        .Field("m_DialogView", &UI_LoginSDK::m_DialogView)
        .Field("m_LoadingView", &UI_LoginSDK::m_LoadingView)
        .Field("m_HintView", &UI_LoginSDK::m_HintView);
}

namespace {

constexpr const char* kSdkTextMarker = "pretxt";
constexpr size_t kSdkTextMarkerLength = 6;

template <typename T>
T* At(Node* root, const char* path) {
    Node* node = root->Find(path);
    return node ? node->GetComponent<T>() : nullptr;
}

void SetShown(Node* node, bool shown) {
    if (node) node->SetActive(shown);
}

template <typename T>
T* ViewOn(Node* root, const char* path) {
    Node* node = root->Find(path);
    if (!node) return nullptr;
    if (T* existing = node->GetComponent<T>()) return existing;
    return node->AddComponent<T>();
}

}  // namespace

void UI_LoginSDK::Awake() {
    FindNodes();
    FillSdkTexts();
    SetShown(m_HintView.Get(), false);
    SetShown(m_DialogView.Get(), false);
    SetShown(m_LoadingView.Get(), false);
    EnableTouch(true);
    ShowUIComponent(PanelType::None);
}

void UI_LoginSDK::FindNodes() {
    Node* root = node();
    if (!m_Background.Get()) m_Background = root->GetComponent<Image>();
    m_DialogView = root->Find("DialogView");
    confirmBtn_ = At<Button>(root, "DialogView/ConfirmBtn");
    cancelBtn_ = At<Button>(root, "DialogView/CancelBtn");
    m_CloseBtn = At<Button>(root, "DialogView/CloseBtn");
    m_LoadingView = root->Find("LoadingView");
    m_HintView = root->Find("HintView");
    hintBg_ = root->Find("HintView/Bg");
    hintGroup_ = At<CanvasGroup>(root, "HintView/Bg");
    hintText_ = At<Text>(root, "HintView/Bg/Text");
    m_BindView = ViewOn<UI_BindingView>(root, "BindingView");
    m_AcceptView = ViewOn<UI_AcceptView>(root, "AcceptView");
    m_XieYiView = ViewOn<UI_XieYiView>(root, "XieYiView");
    if (UI_AcceptView* accept = m_AcceptView.Get()) accept->m_ParentView = this;
    if (UI_XieYiView* xieYi = m_XieYiView.Get()) xieYi->m_ParentView = this;
}

void UI_LoginSDK::FillSdkTexts() {
    for (Text* text : node()->GetComponentsInChildren<Text>(true)) {
        const std::string& name = text->node()->name();
        size_t at = name.find(kSdkTextMarker);
        if (at == std::string::npos || name.size() <= kSdkTextMarkerLength) continue;
        std::string_view digits(name.data() + kSdkTextMarkerLength, name.size() - kSdkTextMarkerLength);
        int id = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (ec != std::errc() || end != digits.data() + digits.size()) continue;
        text->text = SDKLanguageManager::Instance()->GetLang(id);
    }
}

void UI_LoginSDK::EnableTouch(bool isOn) {
    if (Image* background = m_Background.Get()) {
        background->SetEnabled(!isOn);
        background->raycastTarget = !isOn;
    }
}

void UI_LoginSDK::ShowUIComponent(PanelType panelType) {
    if (UI_BindingView* bind = m_BindView.Get()) SetShown(bind->node(), panelType == PanelType::Binding);
    if (UI_XieYiView* xieYi = m_XieYiView.Get()) SetShown(xieYi->node(), panelType == PanelType::XieYi);
    if (UI_AcceptView* accept = m_AcceptView.Get())
        SetShown(accept->node(), panelType == PanelType::Accept || panelType == PanelType::XieYi);
}

void UI_LoginSDK::ShowBindingView(std::function<void(int)> onSuccess) {
    if (onSuccess) OnBindSuceessToLua = std::move(onSuccess);
    EnableTouch(false);
    ShowUIComponent(PanelType::Binding);
}

void UI_LoginSDK::ShowAcceptView(std::function<void(int)> onSuccess) {
    if (onSuccess)
        if (UI_AcceptView* accept = m_AcceptView.Get()) accept->OnClick = std::move(onSuccess);
    EnableTouch(false);
    ShowUIComponent(PanelType::Accept);
}

void UI_LoginSDK::ShowXieYiView(int type) {
    ShowUIComponent(PanelType::XieYi);
    if (UI_XieYiView* xieYi = m_XieYiView.Get()) xieYi->InitText(type);
}

void UI_LoginSDK::ShowLoading(bool active) {
    SetShown(m_LoadingView.Get(), active);
}

void UI_LoginSDK::ShowDialogView(std::function<void()> confrim, std::function<void()> cancel) {
    SetShown(m_DialogView.Get(), true);
    auto wire = [](Button* button, const std::function<void()>& action) {
        if (!button) return;
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([action] {
            if (action) action();
        });
    };
    wire(confirmBtn_.Get(), confrim);
    wire(cancelBtn_.Get(), cancel);
    wire(m_CloseBtn.Get(), cancel);
}

void UI_LoginSDK::DisposeView() {
    if (Engine* engine = node()->engine()) engine->Destroy(node());
}

void UI_LoginSDK::ShowTip(const std::string& text, std::function<void()> action, bool isActive) {
    if (Text* hint = hintText_.Get()) hint->text = text;
    SetShown(m_HintView.Get(), true);
    if (CanvasGroup* group = hintGroup_.Get()) group->alpha = 1;
    if (isActive) ShowUIComponent(PanelType::None);
    Node* bg = hintBg_.Get();
    if (!bg) {
        if (action) action();
        return;
    }
    bg->SetLocalPosition({kHintStartX, 0, 0});
    Ref<UI_LoginSDK> self(this);
    Tweens::LocalMove(bg, {kHintStartX, kHintTopY, 0}, kHintRiseSeconds)->OnComplete([self, action] {
        UI_LoginSDK* view = self.Get();
        CanvasGroup* group = view ? view->hintGroup_.Get() : nullptr;
        auto finish = [self, action] {
            if (UI_LoginSDK* v = self.Get()) SetShown(v->m_HintView.Get(), false);
            if (action) action();
        };
        if (!group) {
            finish();
            return;
        }
        Tweens::Fade(group, 0, kHintFadeSeconds)->OnComplete(finish);
    });
}

void UI_LoginSDK::RequestFinishCallback(int pid, int state, int resultCode) {
    SDKLanguageManager* texts = SDKLanguageManager::Instance();
    Ref<UI_LoginSDK> self(this);
    auto dispose = [self] {
        if (UI_LoginSDK* view = self.Get()) view->DisposeView();
    };
    if (resultCode == kResultNotice) {
        ShowTip(texts->GetLang(kResultNotice), nullptr, false);
    } else if (resultCode == kResultAlreadyBound) {
        ShowDialogView(
            [self] {
                if (UI_LoginSDK* view = self.Get()) view->ConfirmBinding();
            },
            [self] {
                if (UI_LoginSDK* view = self.Get()) view->CancelBinding();
            });
    } else if (resultCode == 0) {
        if (pid == LoginNet_Http::login) {
            ShowTip(texts->GetLang(kTipLoginDone), dispose, true);
        } else if (pid == LoginNet_Http::binding) {
            auto bound = std::move(OnBindSuceessToLua);
            OnBindSuceessToLua = nullptr;
            if (bound) bound(1);
            ShowTip(texts->GetLang(kTipBindDone), dispose, true);
        }
    } else {
        ShowTip(texts->GetLang(kTipFailed), nullptr, false);
    }
}

// The pending value becomes the sign value of the current login type, with
// that type's binding flag.
void UI_LoginSDK::ConfirmBinding() {
    LoginSDKManager* sdk = LoginSDKManager::Instance();
    const int type = sdk ? sdk->currLoginType : LoginSDKManager::None;
    if (type == LoginSDKManager::Google) {
        LoginSDKManager::SetSignValue("gg_sign", m_Token);
        Services::Prefs().SetInt(LoginSDKManager::ISBIND, 4);
    } else if (type == LoginSDKManager::Facebook) {
        LoginSDKManager::SetSignValue("fb_sign", m_Token);
        Services::Prefs().SetInt(LoginSDKManager::ISBIND, 2);
    } else if (type == LoginSDKManager::Apple) {
        LoginSDKManager::SetSignValue("ap_sign", m_Token);
        Services::Prefs().SetInt(LoginSDKManager::ISBIND, 8);
    }
    auto bound = std::move(OnBindSuceessToLua);
    OnBindSuceessToLua = nullptr;
    if (bound) bound(2);
    SetShown(m_DialogView.Get(), false);
    DisposeView();
}

void UI_LoginSDK::CancelBinding() {
    for (const char* name : {"fb_sign", "gg_sign", "ap_sign"}) LoginSDKManager::SetSignValue(name, "");
    SetShown(m_DialogView.Get(), false);
}

}  // namespace cove
