#include "tests/startup/shell_fixture.h"

#include "assets/language_manager.h"
#include "core/rijndael.h"
#include "platform/services.h"
#include "shell/shell.h"
#include "startup/game_shell.h"
#include "startup/runtime_wiring.h"

namespace cove::test {

ShellFixture::ShellFixture()
    : app(std::make_shared<FakeAppServices>()), prefs(std::make_shared<MemoryPrefsStore>()) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(COVE_BASE_PACKAGE_DIR) / "Resources", dir / "Resources", fs::copy_options::recursive);
    app->persistentDataPath = (dir / "persistent").string();
    app->screenWidth = 1080;
    app->screenHeight = 2400;
    fs::create_directories(app->persistentDataPath);
    Services::SetApp(app);
    Services::SetPrefs(prefs);
    Rijndael::Instance().SetEncryptKey(std::string("cove-test-key-16"));
    engine = std::make_unique<Engine>();
    resources = std::make_unique<Resources>(dir / "Resources");
    engine->SetBuiltinResources(resources.get());
    entity = engine->CreateNode("Entity");
    RegisterRuntimeComponents();
    InstallShell(&GameShell::Instance());
    Game::Release();
    LanguageManager::Release();
    game = Game::Instance();
    game->Resolution = {720, 1280};
    LanguageManager::Instance();
}

ShellFixture::~ShellFixture() {
    Game::Release();
    LanguageManager::Release();
    engine.reset();
    Services::Reset();
}

void ShellFixture::AddResource(const std::string& relativePath, const std::string& content) {
    auto path = dir / "Resources" / relativePath;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, content);
    resources->Clear();
}

void ShellFixture::AddPersistent(const std::string& relativePath, const std::string& content) {
    auto path = std::filesystem::path(app->persistentDataPath) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, content);
}

void ShellFixture::Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Step(1.0 / 60);
}

std::string StubScreenTemplate(const std::string& name) {
    return R"({"root": {"name": ")" + name +
           R"(", "components": [{"type": "RectTransform"}], "children": [{"name": "Text", "components": [{"type": "Text"}]}]}})";
}

}  // namespace cove::test
