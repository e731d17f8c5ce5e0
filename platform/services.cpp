#include "platform/services.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "base/console.h"
#include "platform/desktop/desktop_app_services.h"
#include "platform/desktop/encrypted_credential_store.h"
#include "platform/desktop/file_clipboard.h"
#include "platform/desktop/file_push_notices.h"
#include "platform/desktop/sqlite_prefs_store.h"
#include "platform/fake_app_services.h"
#include "platform/memory_credential_store.h"
#include "platform/memory_prefs_store.h"
#include "platform/recording_platform.h"

namespace cove::Services {

namespace {

struct Registry {
    std::mutex mutex;
    std::shared_ptr<AppServices> app;
    std::shared_ptr<PrefsStore> prefs;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<BuildSettings> build;
    std::map<std::type_index, std::shared_ptr<void>> others;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

template <typename T, typename Null>
T& OrNull(std::shared_ptr<T>& slot) {
    if (!slot) slot = std::make_shared<Null>();
    return *slot;
}

}  // namespace

AppServices& App() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return OrNull<AppServices, FakeAppServices>(r.app);
}

PrefsStore& Prefs() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return OrNull<PrefsStore, MemoryPrefsStore>(r.prefs);
}

CredentialStore& Credentials() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return OrNull<CredentialStore, MemoryCredentialStore>(r.credentials);
}

BuildSettings& Build() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return OrNull<BuildSettings, BuildSettings>(r.build);
}

void SetApp(std::shared_ptr<AppServices> app) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.app = std::move(app);
}

void SetPrefs(std::shared_ptr<PrefsStore> prefs) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.prefs = std::move(prefs);
}

void SetCredentials(std::shared_ptr<CredentialStore> credentials) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.credentials = std::move(credentials);
}

void SetBuild(std::shared_ptr<BuildSettings> build) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.build = std::move(build);
}

namespace {

// "x,y,width,height" in whole pixels; the empty area for anything else.
ScreenArea ParseArea(const std::string& text) {
    ScreenArea a;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d ,%d ,%d ,%d %c", &a.x, &a.y, &a.width, &a.height, &tail) != 4)
        return {};
    return a;
}

void ApplyScreenSettings(const BuildSettings& build, const DesktopOptions& options,
                         DesktopAppConfig& config) {
    config.screenWidth = options.screenSizeFixed ? options.screenWidth
                                                 : static_cast<int>(build.GetInt("screen_width", options.screenWidth));
    config.screenHeight = options.screenSizeFixed
                              ? options.screenHeight
                              : static_cast<int>(build.GetInt("screen_height", options.screenHeight));
    config.screenDpi = static_cast<float>(build.GetDouble("screen_dpi", options.screenDpi));
    config.safeArea = options.safeArea;
    if (auto area = build.Get("screen_safe_area")) config.safeArea = ParseArea(*area);
}

}  // namespace

bool InstallDesktop(const DesktopOptions& options) {
    namespace fs = std::filesystem;
    auto build = std::make_shared<BuildSettings>();
    if (!options.packagePath.empty()) build->LoadFile(options.packagePath + "/build_settings.json", true);
    build->SetSecretsFile(options.appHome + "/secrets.json");

    // Absolute from here on: the folders reach the web client as file:// URLs.
    auto absolute = [](const std::string& path) {
        return path.empty() ? path : fs::absolute(path).lexically_normal().string();
    };
    DesktopAppConfig config;
    config.appHome = absolute(options.appHome);
    config.packagePath = absolute(options.packagePath);
    config.packageIdentifier = build->GetString("package_identifier", config.packageIdentifier);
    config.appVersion = build->GetString("app_version", config.appVersion);
    // "platform" names the hot-data folder; "platform_name" is its older spelling.
    config.platformName =
        build->GetString("platform", build->GetString("platform_name", options.platformName));
    // The locale decides unless the options or the build's "system_language" name a language.
    config.systemLanguage =
        options.systemLanguage.empty() ? build->GetString("system_language") : options.systemLanguage;
    ApplyScreenSettings(*build, options, config);
    auto app = std::make_shared<DesktopAppServices>(config);
    if (!app->Ready()) return false;

    auto prefs = std::make_shared<SqlitePrefsStore>(app->PersistentDataPath() + "/prefs.sqlite3");
    if (!prefs->IsOpen()) return false;
    auto credentials = std::make_shared<EncryptedCredentialStore>(options.appHome + "/credentials.bin",
                                                                  options.appHome + "/install.key");
    if (!credentials->Ready()) return false;

    SetBuild(build);
    SetApp(app);
    SetPrefs(prefs);
    SetCredentials(credentials);
    // The phone layer's notices and clipboard, kept in the app home.
    Set<PushNotices>(std::make_shared<FilePushNotices>(options.appHome + "/" + FilePushNotices::kFileName));
    Set<Clipboard>(std::make_shared<FileClipboard>(options.appHome + "/" + FileClipboard::kFileName));
    return true;
}

void InstallFakes() {
    SetBuild(std::make_shared<BuildSettings>());
    SetApp(std::make_shared<FakeAppServices>());
    SetPrefs(std::make_shared<MemoryPrefsStore>());
    SetCredentials(std::make_shared<MemoryCredentialStore>());
    Set<PushNotices>(std::make_shared<RecordingPushNotices>());
    Set<Clipboard>(std::make_shared<MemoryClipboard>());
}

void Reset() {
    // Taken out under the lock and ended after it: ending a service may end
    // threads whose last work asks the registry again.
    auto& r = TheRegistry();
    std::shared_ptr<AppServices> app;
    std::shared_ptr<PrefsStore> prefs;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<BuildSettings> build;
    std::map<std::type_index, std::shared_ptr<void>> others;
    {
        std::lock_guard lock(r.mutex);
        app.swap(r.app);
        prefs.swap(r.prefs);
        credentials.swap(r.credentials);
        build.swap(r.build);
        others.swap(r.others);
    }
    // Other services (the web client among them) may still use the backends.
    others.clear();
}

void SetAny(std::type_index type, std::shared_ptr<void> service) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (service)
        r.others[type] = std::move(service);
    else
        r.others.erase(type);
}

std::shared_ptr<void> GetAny(std::type_index type) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.others.find(type);
    return it == r.others.end() ? nullptr : it->second;
}

}  // namespace cove::Services
