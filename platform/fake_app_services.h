#pragma once
// App services with plain settable values and no files: for tests, and the
// null object before start-up installs a backend.
#include <string>
#include <vector>

#include "platform/app_services.h"

namespace cove {

class FakeAppServices : public AppServices {
public:
    std::string packageIdentifier = "com.cove.game";
    std::string appVersion = "1.0.0";
    std::string dataPath;
    std::string persistentDataPath;
    std::string streamingAssetsPath;
    std::string platformName = "Android";
    std::string systemLanguage = "English";
    DeviceFacts device{.deviceUniqueIdentifier = "00000000000000000000000000000000",
                       .operatingSystem = "Fake OS",
                       .deviceModel = "Fake",
                       .deviceName = "fake",
                       .systemMemorySize = 4096,
                       .graphicsDeviceName = "None",
                       .graphicsDeviceVersion = "None",
                       .graphicsMemorySize = 0,
                       .maxTextureSize = 4096};
    NetworkReachability reachability = NetworkReachability::ViaLocalArea;
    int screenWidth = 1080;
    int screenHeight = 1920;
    float screenDpi = 420;
    ScreenArea safeArea{0, 0, 1080, 1920};
    int vibrations = 0;

    std::string PackageIdentifier() const override { return packageIdentifier; }
    std::string AppVersion() const override { return appVersion; }
    std::string DataPath() const override { return dataPath; }
    std::string PersistentDataPath() const override { return persistentDataPath; }
    std::string StreamingAssetsPath() const override { return streamingAssetsPath; }
    std::string PlatformName() const override { return platformName; }
    std::string DeviceUniqueIdentifier() const override { return device.deviceUniqueIdentifier; }
    DeviceFacts Device() const override { return device; }
    NetworkReachability InternetReachability() const override { return reachability; }
    std::string SystemLanguage() const override { return systemLanguage; }
    int ScreenWidth() const override { return screenWidth; }
    int ScreenHeight() const override { return screenHeight; }
    float ScreenDpi() const override { return screenDpi; }
    ScreenArea SafeArea() const override { return safeArea; }

    void Quit(int exitCode) override {
        quitRequested_ = true;
        exitCode_ = exitCode;
        if (quitHandler_) quitHandler_(exitCode);
    }
    bool QuitRequested() const override { return quitRequested_; }
    int ExitCode() const override { return exitCode_; }
    void SetQuitHandler(QuitHandler handler) override { quitHandler_ = std::move(handler); }
    void OpenURL(const std::string& url) override { opened_.push_back(url); }
    std::vector<std::string> OpenedURLs() const override { return opened_; }
    void Vibrate() override { ++vibrations; }

private:
    bool quitRequested_ = false;
    int exitCode_ = 0;
    QuitHandler quitHandler_;
    std::vector<std::string> opened_;
};

}  // namespace cove
