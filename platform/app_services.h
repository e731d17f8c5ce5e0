#pragma once
// The application's facts and services: identity, folders, device facts,
// language, screen, quit, URLs, vibration.
#include <functional>
#include <string>
#include <vector>

namespace cove {

// The facts a game request may carry about the device.
struct DeviceFacts {
    std::string deviceUniqueIdentifier;
    std::string operatingSystem;  // "os"
    std::string deviceModel;      // "model"
    std::string deviceName;       // "device"
    int systemMemorySize = 0;     // MB
    std::string graphicsDeviceName;
    std::string graphicsDeviceVersion;
    int graphicsMemorySize = 0;  // MB
    int maxTextureSize = 0;
};

// A part of the screen in pixels from the bottom-left corner.
struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// Network reachability as the game reports it in "net".
enum class NetworkReachability : int { NotReachable = 0, ViaCarrier = 1, ViaLocalArea = 2 };

class AppServices {
public:
    virtual ~AppServices() = default;

    // The app's package identifier ("com.example.game").
    virtual std::string PackageIdentifier() const = 0;
    // The app version text ("1.0.3").
    virtual std::string AppVersion() const = 0;
    // The app package's data folder (read-only content).
    virtual std::string DataPath() const = 0;
    // The writable folder that survives updates; no trailing slash.
    virtual std::string PersistentDataPath() const = 0;
    // The packaged streaming-assets folder.
    virtual std::string StreamingAssetsPath() const = 0;
    // "Android" unless set otherwise; names the hot-data folder.
    virtual std::string PlatformName() const = 0;
    // Stable for the install: generated once and kept.
    virtual std::string DeviceUniqueIdentifier() const = 0;
    virtual DeviceFacts Device() const = 0;
    virtual NetworkReachability InternetReachability() const = 0;
    // The system language by its English name ("English", "ChineseSimplified").
    virtual std::string SystemLanguage() const = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    // Dots per inch of the screen; 0 when unknown.
    virtual float ScreenDpi() const { return 0; }
    // The part of the screen not covered by notches and rounded corners
    // (the whole screen unless the backend knows better).
    virtual ScreenArea SafeArea() const { return {0, 0, ScreenWidth(), ScreenHeight()}; }

    // Asks the app to end with `exitCode`; the quit handler (the frame loop)
    // does the rest.
    virtual void Quit(int exitCode) = 0;
    virtual bool QuitRequested() const = 0;
    virtual int ExitCode() const = 0;
    using QuitHandler = std::function<void(int exitCode)>;
    virtual void SetQuitHandler(QuitHandler handler) = 0;

    virtual void OpenURL(const std::string& url) = 0;
    // URLs passed to OpenURL, oldest first (what a headless app "opened").
    virtual std::vector<std::string> OpenedURLs() const = 0;
    virtual void Vibrate() = 0;
};

}  // namespace cove
