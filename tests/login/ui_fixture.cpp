#include "tests/login/ui_fixture.h"

#include <cmath>

#include "engine/ui.h"
#include "login/sdk_language_manager.h"
#include "platform/services.h"

namespace cove::test {

LoginUiFixture::LoginUiFixture() {
    Services::InstallFakes();
    resources = std::make_unique<Resources>(std::filesystem::path(COVE_BASE_PACKAGE_DIR) / "Resources");
    engine.SetBuiltinResources(resources.get());
    events = std::make_unique<EventSystem>(engine);
    canvas = engine.CreateNode("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    SDKLanguageManager::Release();
    SDKLanguageManager::Instance()->InitLanguage();
}

LoginUiFixture::~LoginUiFixture() {
    SDKLanguageManager::Release();
    Services::Reset();
}

bool LoginUiFixture::Tap(Node* root, const std::string& path) {
    Node* target = root ? root->Find(path) : nullptr;
    if (!target) return false;
    Rect rect = events->ScreenRect(*target);
    Vec2 centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
    events->PointerDown(0, centre);
    events->PointerUp(0, centre);
    return true;
}

void LoginUiFixture::Frames(int count) {
    for (int i = 0; i < count; ++i) engine.Step(1.0 / 60);
}

void LoginUiFixture::Seconds(double seconds) {
    Frames(static_cast<int>(std::ceil(seconds * 60)));
}

}  // namespace cove::test
