#include "startup/game.h"

#include <cstdlib>

#include "assets/data_config.h"
#include "assets/language_manager.h"
#include "base/console.h"
#include "base/format.h"
#include "core/log_man.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "hotupdate/version_update.h"
#include "platform/services.h"
#include "script/lua_manager.h"
#include "startup/boot_order.h"
#include "startup/in_game_console.h"
#include "widgets/ex_transform.h"
#include "widgets/image_tookit.h"
#include "widgets/ui_root.h"

namespace cove {
namespace {

// The splash backgrounds: the global settings row that names a loading
// style, and the table of styles. The tables are named without a leading "/"
// so that a built-in copy is found too; the persistent lookup is by file name
// alone either way.
constexpr const char* kGlobalSettingTable = "Config/global_setting.bytes";
constexpr const char* kLoadingStyleTable = "Config/loading_style.bytes";
constexpr int kLoadingStyleRow = 400201;

constexpr int kLangTitle = 1022;

Engine* CurrentEngine() {
    return Engine::Current();
}

void DestroyNode(Ref<Node>& ref) {
    if (Node* node = ref.Get())
        if (Engine* engine = node->engine()) engine->Destroy(node);
    ref.Reset();
}

Text* TextAt(Node& root, const std::string& path) {
    Node* node = root.Find(path);
    return node ? node->GetComponent<Text>() : nullptr;
}

}  // namespace

void Game::InitGame(int mode, bool isSimLocalRes, bool isSimLocalConfig, bool isPersistentConfig,
                    bool isSimLocalScript, bool isPersistentScript, bool isDevLocalScript, bool isSDK,
                    int urlId, AniCurves* curves, Vec2 uiResolution, bool isSDKRelease) {
    Resolution = uiResolution;
    MonoCurves = curves;
    IsSDK = isSDK;
    UrlSelector = urlId;
    IsSDKRelease = isSDKRelease;
    LogMan::Info("****** Game InitGame");
    boot::StartManagers({mode, isSimLocalRes, isSimLocalConfig, isPersistentConfig, isSimLocalScript,
                         isPersistentScript, isDevLocalScript});
    boot::OpenShell(*this);
}

void Game::DoUpdate() {
    boot::OpenUpdate(*this);
}

void Game::InitUI() {
    Engine* engine = CurrentEngine();
    Node* entity = engine ? engine->FindNode("Entity", true) : nullptr;
    if (!entity) {
        Console::Error("###### Game InitUI: the scene has no node \"Entity\"");
        return;
    }
    engine->KeepAcrossScenes(entity);
    m_Entity = entity;
    Resources* resources = engine->BuiltinResources();
    Node* rootNode = resources ? resources->InstantiateTemplate(*engine, DEF_STR_PREFAB_ROOT) : nullptr;
    cove::UIRoot* root = rootNode ? rootNode->GetComponent<cove::UIRoot>() : nullptr;
    if (!root) {
        Console::Error(std::string("###### Game InitUI: no UI root in ") + DEF_STR_PREFAB_ROOT);
        if (rootNode) engine->DestroyImmediate(rootNode);
        return;
    }
    root->InitRoot();
    if (Node* top = root->Root()) top->SetParent(entity, false);
    InitCanvasScaler(*root);
    m_UIRoot = root;
}

float Game::FitResolution(int screenWidth, int screenHeight) {
    const float sw = static_cast<float>(screenWidth);
    const float sh = static_cast<float>(screenHeight);
    if (Resolution.x <= 0 || Resolution.y <= 0 || sw <= 0 || sh <= 0) return 1;
    const float design = Resolution.x / Resolution.y;
    const float screen = sw / sh;
    if (design > screen) {
        Resolution.y = sh / (sw / Resolution.x);
        return 0;
    }
    if (design < screen) Resolution.x = sw / (sh / Resolution.y);
    return 1;
}

void Game::InitCanvasScaler(cove::UIRoot& root) {
    AppServices& app = Services::App();
    const float match = FitResolution(app.ScreenWidth(), app.ScreenHeight());
    for (CanvasScaler* scaler : root.UIScaler()) {
        scaler->matchWidthOrHeight = match;
        scaler->referenceResolution = Resolution;
    }
}

Node* Game::TopLayer() const {
    cove::UIRoot* root = UIRoot();
    return root ? root->TopLayer() : nullptr;
}

Node* Game::OpenUnderTopLayer(const char* templateName) {
    Node* top = TopLayer();
    Engine* engine = CurrentEngine();
    Resources* resources = engine ? engine->BuiltinResources() : nullptr;
    if (!top || !resources) {
        Console::Error(std::string("###### Game: no UI root to open ") + templateName);
        return nullptr;
    }
    return resources->InstantiateTemplate(*engine, templateName, top, false);
}

bool Game::LoadBackgrounds() {
    if (m_Images) return true;
    m_Images = std::make_shared<ImageTookit>();
    ImageTookit::SetShell(m_Images);
    auto global = DataConfig::CreateDataConfig(kGlobalSettingTable);
    auto row = global ? global->GetJsonDatByID(kLoadingStyleRow) : std::nullopt;
    std::optional<std::string> styleId = row ? row->Text("value") : std::nullopt;
    if (!styleId || styleId->empty() || *styleId == "0") return false;
    auto styles = DataConfig::CreateDataConfig(kLoadingStyleTable);
    auto style = styles ? styles->GetJsonDatByStrID(*styleId) : std::nullopt;
    if (!style) return false;
    int count = 0;
    if (auto text = style->Text("img_count")) count = std::atoi(text->c_str());
    for (int i = 0; i < count; ++i) {
        std::string index = std::to_string(i);
        m_Images->LoadImageByStr(style->Text("name_" + index).value_or(""),
                                 style->Text("inf_" + index).value_or(""));
    }
    return true;
}

void Game::OpenUISplashLogo() {
    LoadBackgrounds();
    if (!m_GoLogo) m_GoLogo = OpenUnderTopLayer(DEF_STR_PREFAB_LOGO);
    Node* logo = m_GoLogo.Get();
    if (!logo) return;
    if (m_Images) m_Images->UpdateUI(logo);
    Node* back = logo->FindChild("m_rimgBack");
    auto* rt = back && back->GetComponent<RawImage>() ? back->GetComponent<RectTransform>() : nullptr;
    if (rt) Ex_Transform::SetRTScaleSuit(rt, static_cast<int>(rt->width()), static_cast<int>(rt->height()));
}

void Game::CloseUISplashLogo() {
    DestroyNode(m_GoLogo);
    if (m_Images) m_Images->Clear();
    m_Images.reset();
    ImageTookit::SetShell({});
}

void Game::OpenUILogin() {
    Node* login = OpenUnderTopLayer(DEF_STR_PREFAB_LOGIN);
    if (!login) return;
    m_GoLogin = login;
    LanguageManager::Instance()->UpdateUILang(login);
    if (m_Images) m_Images->UpdateUI(login);
}

void Game::CloseUILogin() {
    DestroyNode(m_GoLogin);
}

void Game::OpenUIVersionUpdate() {
    if (verScreen_) return;
    Node* screen = OpenUnderTopLayer(DEF_STR_PREFAB_VERSION);
    if (!screen) return;
    m_GoVer = screen->GetComponent<VersionUpdate>();
    if (!m_GoVer) Console::Error(std::string("###### Game: no VersionUpdate in ") + DEF_STR_PREFAB_VERSION);
    verScreen_ = screen;
    LogMan::Info("****** Game OpenUIVersionUpdate");
    if (m_Images) m_Images->UpdateUI(screen);
}

void Game::CloseUIVersionUpdate() {
    m_GoVer.Reset();
    DestroyNode(verScreen_);
}

void Game::OpenUIDebug() {
    Engine* engine = CurrentEngine();
    Node* node = engine ? engine->FindNode(InGameConsole::DEF_NODE_NAME, true) : nullptr;
    Canvas* canvas = node ? node->GetComponent<Canvas>() : nullptr;
    if (!canvas) return;
    canvas->SetEnabled(true);
    auto* console = node->GetComponent<InGameConsole>();
    if (!console) console = node->AddComponent<InGameConsole>();
    console->RegisterCommand("cheat", "set some functions", 3, [](const std::vector<std::string>& p) {
        LuaManager* lua = LuaManager::Instance();
        if (!lua) return;
        lua->CallLuaDoString(Format("DebugConsole(\"{0}\", \"{1}\", \"{2}\")", EscapeLuaString(p[0]),
                                    EscapeLuaString(p[1]), EscapeLuaString(p[2])));
    });
}

void Game::SetupDialogButton(Node& dialog, const char* path, int lang, std::function<void()> action) {
    Node* button = dialog.Find(path);
    if (!button) return;
    if (lang <= 0) {
        button->SetActive(false);
        return;
    }
    if (Text* label = TextAt(dialog, std::string(path) + "/Text"))
        label->text = LanguageManager::Instance()->GetLang(lang);
    if (action)
        if (auto* clicks = button->GetComponent<Button>()) {
            clicks->onClick.RemoveAllListeners();
            clicks->onClick.AddListener(std::move(action));
        }
    button->SetActive(true);
}

void Game::ShowMsgBox(const std::string& strDes, int langLeft, int langRight, std::function<void()> tFunLeft,
                      std::function<void()> tFunRight) {
    if (!m_GoDialog) m_GoDialog = OpenUnderTopLayer(DEF_STR_PREFAB_DIALOG);
    Node* dialog = m_GoDialog.Get();
    if (!dialog) return;
    if (Text* title = TextAt(*dialog, "anim/bg/txtTitle"))
        title->text = LanguageManager::Instance()->GetLang(kLangTitle);
    if (Text* des = TextAt(*dialog, "anim/bg/txtDes")) des->text = strDes;
    SetupDialogButton(*dialog, "anim/horizontal/btn_left", langLeft, std::move(tFunLeft));
    SetupDialogButton(*dialog, "anim/horizontal/btn_right", langRight, std::move(tFunRight));
}

void Game::CloseMsgBox() {
    DestroyNode(m_GoDialog);
}

void Game::SetVer(const std::string& appVer, const std::string& resVer) {
    if (!appVer.empty()) StrVerApp = appVer;
    if (!resVer.empty()) StrVerRes = resVer;
}

std::string Game::VersionLine() const {
    return StrVerApp + "_" + StrVerRes + "_" + GetGroup();
}

void Game::SetUIVer(Text* txt) const {
    if (txt) txt->text = VersionLine();
}

std::string Game::GetGroup() const {
    return m_Group.empty() ? "0" : m_Group;
}

}  // namespace cove
