#include "startup/ui_login.h"

#include <rapidjson/document.h>

#include "assets/data_config.h"
#include "assets/language_manager.h"
#include "base/console.h"
#include "core/log_man.h"
#include "engine/engine.h"
#include "engine/tween.h"
#include "net/http/http_mono.h"
#include "platform/services.h"
#include "login/login_sdk_manager.h"
#include "login/ui_account_login_panel.h"
#include "startup/game.h"

namespace cove {

COVE_REGISTER_COMPONENT(UILogin) {
    type.Field("m_RTransSDK", &UILogin::m_RTransSDK)
        .Field("m_RTransLocal", &UILogin::m_RTransLocal)
        .Field("m_ImgLoading", &UILogin::m_ImgLoading)
        .Field("m_TxtVer", &UILogin::m_TxtVer)
        .Field("m_Input", &UILogin::m_Input)
        .Field("m_Tick", &UILogin::m_Tick)
        .Field("uI_AccountLoginPanel", &UILogin::uI_AccountLoginPanel)
        .Field("m_GoTip", &UILogin::m_GoTip)
        .Field("m_GoSDKRelease", &UILogin::m_GoSDKRelease);
}

namespace {

constexpr const char* kRouteDevice = "/login";
constexpr const char* kRouteSdk = "/loginen2";
constexpr int kStateFinished = 2;
constexpr double kTipRiseSeconds = 0.5;
constexpr double kTipFadeSeconds = 0.4;
constexpr float kTipRise = 80;

void SetShown(Component* c, bool shown) {
    if (c && c->node()) c->node()->SetActive(shown);
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
}

std::optional<std::string> TextMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = Member(object, name);
    return value ? std::optional<std::string>(DataRow::CellText(*value)) : std::nullopt;
}

}  // namespace

UILogin::LoginReply UILogin::ReadLoginReply(int state, const std::string& reply) {
    LoginReply out;
    if (state != kStateFinished) return out;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(reply.data(), reply.size());
    if (doc.HasParseError() || !doc.IsObject()) return out;
    const rapidjson::Value* info = Member(doc, "info");
    if (!info || TextMember(*info, "result") != "0") return out;
    const rapidjson::Value* data = Member(doc, "data");
    if (!data || !data->IsObject()) {
        out.kind = LoginReply::NoData;
        return out;
    }
    out.kind = LoginReply::Success;
    out.token = TextMember(*data, "token");
    out.group = TextMember(*data, "userGroup");
    return out;
}

void UILogin::Awake() {
    WireButtons();
}

// The template's buttons carry no listeners of their own: those in the SDK
// group go to OnSDKButton, every other one to onBtnClicked; both tell the
// buttons apart by node name.
void UILogin::WireButtons() {
    Ref<UILogin> self(this);
    Node* sdkGroup = m_RTransSDK.Get() ? m_RTransSDK.Get()->node() : nullptr;
    for (Button* button : node()->GetComponentsInChildren<Button>(true)) {
        Ref<Button> target(button);
        bool sdk = sdkGroup && button->node()->IsChildOf(sdkGroup);
        button->onClick.AddListener([self, target, sdk] {
            UILogin* login = self.Get();
            Button* pressed = target.Get();
            if (!login || !pressed) return;
            if (sdk) {
                login->OnSDKButton(pressed);
            } else {
                login->onBtnClicked(pressed);
            }
        });
    }
}

void UILogin::Start() {
    SetWaitingUI(false);
    Game* game = Game::Instance();
    game->SetUIVer(m_TxtVer.Get());
    if (game->IsSDK) {
        SetShown(m_RTransSDK.Get(), true);
        SetShown(m_RTransLocal.Get(), false);
        InitSDKRelease();
    } else {
        SetShown(m_RTransSDK.Get(), false);
        SetShown(m_RTransLocal.Get(), true);
        if (InputField* input = m_Input.Get()) input->SetText(Services::App().DeviceUniqueIdentifier());
    }
    if (UI_AccountLoginPanel* account = AccountPanel()) account->m_RefUILogin = this;
}

void UILogin::Update() {
    Image* spinner = m_ImgLoading.Get();
    const double dt = node()->engine() ? node()->engine()->Time().deltaTime : 0;
    if (spinner && spinner->node()->activeSelf()) {
        m_Tick += static_cast<float>(dt);
        if (m_Tick >= static_cast<float>(kSpinStepSeconds)) {
            m_Tick = 0;
            Node* n = spinner->node();
            n->SetLocalRotation(n->localRotation() * Quat::FromEuler({0, 0, kSpinStepDegrees}));
        }
    }
    if (UI_AccountLoginPanel* account = AccountPanel()) account->OnUpdate(static_cast<float>(dt));
}

void UILogin::SetWaitingUI(bool isShow) {
    SetShown(m_ImgLoading.Get(), isShow);
}

void UILogin::InitSDKRelease() {
    if (Node* release = m_GoSDKRelease.Get()) release->SetActive(Game::Instance()->IsSDKRelease);
}

void UILogin::onBtnClicked(Button* btn) {
    if (!btn) return;
    const std::string& name = btn->node()->name();
    if (name == "btn_login") {
        AutoLogin();
    } else if (name == "btn_clear") {
        SetClearAccount();
    }
}

void UILogin::OnSDKButton(Button* btn) {
    if (!btn) return;
    const std::string& name = btn->node()->name();
    if (name == "m_BtnStart") {
        AutoLogin();
    } else if (name == "m_BtnAccount") {
        if (UI_AccountLoginPanel* account = AccountPanel()) {
            account->OnVisible(true);
            account->OnVisibleViewByType(UI_AccountLoginPanel::LoginList);
        }
    }
    // "m_BtnXieyi" and "m_BtnYinshi" (agreement, privacy) do nothing here.
}

void UILogin::SetClearAccount() {
    Game::Instance()->IsClearAccount = true;
}

void UILogin::AutoLogin() {
    if (!Game::Instance()->IsSDK) {
        SendTokenToServer(m_Input.Get() ? m_Input.Get()->text() : std::string(), 0);
        return;
    }
    SetWaitingUI(true);
    Ref<UILogin> self(this);
    SdkResult handler = [self](int code, int value, const std::string& text) {
        if (UILogin* login = self.Get()) login->OnSdkLogin(code, value, text);
    };
    SilentSignIn()(std::move(handler));
}

UILogin::SdkSignIn& UILogin::SilentSignIn() {
    static SdkSignIn signIn = [](SdkResult handler) {
        LoginSDKManager* sdk = LoginSDKManager::Instance();
        if (!sdk) {
            if (handler) handler(-1, LoginSDKManager::kTransportFailure, "no login SDK");
            return;
        }
        sdk->AutoLogin(std::move(handler));
    };
    return signIn;
}

UI_AccountLoginPanel* UILogin::AccountPanel() const {
    Node* panel = uI_AccountLoginPanel.Get();
    return panel ? panel->GetComponent<UI_AccountLoginPanel>() : nullptr;
}

void UILogin::OnSdkLogin(int code, int value, const std::string& text) {
    SetWaitingUI(false);
    if (code == 0) {
        SendTokenToServer(text, 0);
        return;
    }
    Ref<UILogin> self(this);
    std::string message = LanguageManager::Instance()->GetLang(kLangSdkLoginFailed) +
                          " \nCode: " + std::to_string(code) + " " + std::to_string(value);
    Game::Instance()->ShowMsgBox(message, 0, kLangRetry, nullptr, [self] {
        Game::Instance()->CloseMsgBox();
        if (UILogin* login = self.Get()) login->AutoLogin();
    });
}

void UILogin::SendTokenToServer(const std::string& token, int type) {
    Console::Log("Login SendTokenToServer ==> type: " + std::to_string(type));
    net::ParamMap params{{"uid", token}, {"idLogin", std::to_string(type)}, {"lang", "zh"}};
    Ref<UILogin> self(this);
    net::HttpMono::SendToUC(
        kLoginPacketId, Game::Instance()->IsSDK ? kRouteSdk : kRouteDevice, std::move(params),
        [self, token, type](int state, int64_t, const std::string& reply, const std::any&) {
            if (UILogin* login = self.Get()) login->OnLoginReply(state, reply, token, type);
        });
    SetWaitingUI(true);
}

void UILogin::OnLoginReply(int state, const std::string& reply, const std::string& token, int type) {
    SetWaitingUI(false);
    LoginReply read = ReadLoginReply(state, reply);
    Game* game = Game::Instance();
    if (read.kind == LoginReply::NoData) {
        LogMan::Error("###### InvokeCallback: the login reply has no \"data\"");
        return;
    }
    if (read.kind == LoginReply::Failure) {
        Ref<UILogin> self(this);
        game->ShowMsgBox("login err", 0, kLangRetry, nullptr, [self, token, type] {
            Game::Instance()->CloseMsgBox();
            if (UILogin* login = self.Get()) login->SendTokenToServer(token, type);
        });
        return;
    }
    if (read.token) game->SetToken(*read.token);
    if (read.group) game->SetGroup(*read.group);
    game->DoUpdate();
}

void UILogin::OnTipMessage(const std::string& msg) {
    Node* tip = m_GoTip.Get();
    Engine* engine = node()->engine();
    if (!tip || !engine) return;
    Node* clone = engine->Instantiate(*tip, tip->parent(), false);
    clone->SetLocalPosition({0, 0, 0});
    clone->SetLocalScale({1, 1, 1});
    clone->SetLocalRotation(Quat());
    Node* first = clone->ChildCount() > 0 ? clone->Child(0) : nullptr;
    if (first)
        if (Text* text = first->GetComponentInChildren<Text>(true)) text->text = msg;
    Ref<Node> moving(clone);
    Tweens::LocalMove(clone, {0, kTipRise, 0}, kTipRiseSeconds)->OnComplete([moving] {
        if (Node* n = moving.Get())
            if (Engine* e = n->engine()) e->Destroy(n);
    });
    if (first)
        if (auto* group = first->GetComponent<CanvasGroup>()) Tweens::Fade(group, 0, kTipFadeSeconds);
    clone->SetActive(true);
}

}  // namespace cove
