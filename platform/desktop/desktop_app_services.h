#pragma once
// App services of a desktop run: folders under a chosen app home, a device
// identifier generated on first run and kept in it, facts from the host OS.
#include <mutex>
#include <string>
#include <vector>

#include "platform/app_services.h"

namespace cove {

struct DesktopAppConfig {
    std::string appHome;      // created on first run
    std::string packagePath;  // the data path (app package)
    std::string packageIdentifier = "com.cove.game";
    std::string appVersion = "1.0.0";
    std::string platformName = "Android";
    std::string systemLanguage;  // empty: from LANG / LC_ALL
    int screenWidth = 1080;
    int screenHeight = 1920;
    float screenDpi = 420;
    // Empty: the whole screen.
    ScreenArea safeArea;
};

class DesktopAppServices : public AppServices {
public:
    // Creates the app home's folders and the device identifier when missing.
    // Check Ready() afterwards.
    explicit DesktopAppServices(DesktopAppConfig config);
    bool Ready() const { return ready_; }

    std::string PackageIdentifier() const override { return config_.packageIdentifier; }
    std::string AppVersion() const override { return config_.appVersion; }
    std::string DataPath() const override;
    std::string PersistentDataPath() const override;
    std::string StreamingAssetsPath() const override;
    std::string PlatformName() const override { return config_.platformName; }
    std::string DeviceUniqueIdentifier() const override { return deviceId_; }
    DeviceFacts Device() const override;
    NetworkReachability InternetReachability() const override { return NetworkReachability::ViaLocalArea; }
    std::string SystemLanguage() const override;
    int ScreenWidth() const override { return config_.screenWidth; }
    int ScreenHeight() const override { return config_.screenHeight; }
    float ScreenDpi() const override { return config_.screenDpi; }
    ScreenArea SafeArea() const override;

    void Quit(int exitCode) override;
    bool QuitRequested() const override;
    int ExitCode() const override;
    void SetQuitHandler(QuitHandler handler) override;
    // Logged to the console and recorded; nothing is launched.
    void OpenURL(const std::string& url) override;
    std::vector<std::string> OpenedURLs() const override;
    // Logged to the console; a desktop has no vibrator.
    void Vibrate() override;

    // The language name for a POSIX locale text ("de_DE.UTF-8" -> "German").
    static std::string LanguageFromLocale(std::string_view locale);

private:
    bool LoadOrCreateDeviceId();

    DesktopAppConfig config_;
    bool ready_ = false;
    std::string deviceId_;
    mutable std::mutex mutex_;
    bool quitRequested_ = false;
    int exitCode_ = 0;
    QuitHandler quitHandler_;
    std::vector<std::string> opened_;
};

}  // namespace cove
