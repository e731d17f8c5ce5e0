#pragma once
// The one place where platform backends are chosen. Start-up installs a set
// (the desktop one, or fakes in tests); callers ask here and never #ifdef a
// platform.
//
// Besides the built-in kinds, any other service interface can be installed
// by type (Set<WebClient>(...)), so new kinds drop in without changes here.
#include <any>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/app_services.h"
#include "platform/build_settings.h"
#include "platform/credential_store.h"
#include "platform/prefs_store.h"

namespace cove {

struct DesktopOptions {
    // The app home: persistent data, the per-install key and the secrets
    // file live below it. Created on first run.
    std::string appHome;
    // The app package folder (data path); the build settings file
    // "build_settings.json" and the built-in resources live in it.
    std::string packagePath;
    std::string platformName = "Android";
    // The screen; the build settings' "screen_width", "screen_height",
    // "screen_dpi" and "screen_safe_area" ("x,y,width,height") override it.
    int screenWidth = 1080;
    int screenHeight = 1920;
    // The size above wins over the build settings' (a host's --screen).
    bool screenSizeFixed = false;
    float screenDpi = 420;
    ScreenArea safeArea;         // empty: the whole screen
    std::string systemLanguage;  // empty: from the environment (LANG)
};

namespace Services {

// The current backends; each is a null object until installed, never nullptr.
AppServices& App();
PrefsStore& Prefs();
CredentialStore& Credentials();
BuildSettings& Build();

void SetApp(std::shared_ptr<AppServices> app);
void SetPrefs(std::shared_ptr<PrefsStore> prefs);
void SetCredentials(std::shared_ptr<CredentialStore> credentials);
void SetBuild(std::shared_ptr<BuildSettings> build);

// The desktop backends under `options.appHome`. False (with console errors)
// when the app home cannot be prepared; the installed set is then unchanged.
bool InstallDesktop(const DesktopOptions& options);
// In-memory fakes (no files), for tests.
void InstallFakes();
// Drops every backend (null objects again).
void Reset();

// Any other service by interface type.
void SetAny(std::type_index type, std::shared_ptr<void> service);
std::shared_ptr<void> GetAny(std::type_index type);

template <typename T>
void Set(std::shared_ptr<T> service) {
    SetAny(typeid(T), std::static_pointer_cast<void>(std::move(service)));
}
// nullptr when none is installed.
template <typename T>
std::shared_ptr<T> Get() {
    return std::static_pointer_cast<T>(GetAny(typeid(T)));
}

}  // namespace Services
}  // namespace cove
