#include "platform/desktop/desktop_app_services.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "base/console.h"
#include "files/file_utility.h"
#include "platform/desktop/private_file.h"

namespace cove {

namespace fs = std::filesystem;

namespace {

std::string RandomHex(size_t bytes) {
    std::random_device rd;
    std::ostringstream s;
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < bytes; ++i) {
        unsigned v = rd() & 0xFF;
        s << digits[v >> 4] << digits[v & 15];
    }
    return s.str();
}

bool IsHexId(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

int MemoryMegabytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<int>(static_cast<long long>(pages) * size / (1024 * 1024));
}

}  // namespace

DesktopAppServices::DesktopAppServices(DesktopAppConfig config) : config_(std::move(config)) {
    std::error_code ec;
    if (config_.appHome.empty()) {
        Console::Error("DesktopAppServices: no app home given");
        return;
    }
    for (const std::string& dir : {PersistentDataPath(), config_.appHome})
        if (!fs::create_directories(dir, ec) && ec) {
            Console::Error("DesktopAppServices: cannot create " + dir + ": " + ec.message());
            return;
        }
    ready_ = LoadOrCreateDeviceId();
}

std::string DesktopAppServices::DataPath() const {
    return config_.packagePath.empty() ? config_.appHome + "/package" : config_.packagePath;
}

std::string DesktopAppServices::PersistentDataPath() const {
    return config_.appHome + "/persistent";
}

std::string DesktopAppServices::StreamingAssetsPath() const {
    return DataPath() + "/StreamingAssets";
}

bool DesktopAppServices::LoadOrCreateDeviceId() {
    std::string path = config_.appHome + "/device_id";
    if (auto text = FileUtility::ReadWholeFile(path)) {
        std::istringstream words(*text);
        std::string id;
        if (words >> id && IsHexId(id)) {
            deviceId_ = id;
            return true;
        }
    }
    deviceId_ = RandomHex(16);
    // Kept for good: a crash right after the first run must not mint another.
    if (!desktop::WritePrivateFile(path, deviceId_ + "\n")) {
        Console::Error("DesktopAppServices: cannot store the device identifier in " + path);
        return false;
    }
    return true;
}

DeviceFacts DesktopAppServices::Device() const {
    DeviceFacts facts;
    facts.deviceUniqueIdentifier = deviceId_;
    utsname info{};
    if (uname(&info) == 0) {
        facts.operatingSystem = std::string(info.sysname) + " " + info.release;
        facts.deviceModel = info.machine;
        facts.deviceName = info.nodename;
    }
    facts.systemMemorySize = MemoryMegabytes();
    facts.graphicsDeviceName = "Null Device";
    facts.graphicsDeviceVersion = "NULL 1.0 [1.0]";
    facts.graphicsMemorySize = 0;
    facts.maxTextureSize = 8192;
    return facts;
}

ScreenArea DesktopAppServices::SafeArea() const {
    const ScreenArea& a = config_.safeArea;
    if (a.width <= 0 || a.height <= 0) return {0, 0, config_.screenWidth, config_.screenHeight};
    return a;
}

std::string DesktopAppServices::LanguageFromLocale(std::string_view locale) {
    // Longer prefixes first: "zh_TW" before "zh".
    static const std::pair<const char*, const char*> table[] = {
        {"zh_CN", "ChineseSimplified"}, {"zh_SG", "ChineseSimplified"}, {"zh_TW", "ChineseTraditional"},
        {"zh_HK", "ChineseTraditional"}, {"zh", "Chinese"},    {"af", "Afrikaans"},   {"ar", "Arabic"},
        {"eu", "Basque"},      {"be", "Belarusian"},  {"bg", "Bulgarian"},  {"ca", "Catalan"},
        {"cs", "Czech"},       {"da", "Danish"},      {"nl", "Dutch"},      {"en", "English"},
        {"et", "Estonian"},    {"fo", "Faroese"},     {"fi", "Finnish"},    {"fr", "French"},
        {"de", "German"},      {"el", "Greek"},       {"he", "Hebrew"},     {"hu", "Hungarian"},
        {"is", "Icelandic"},   {"id", "Indonesian"},  {"it", "Italian"},    {"ja", "Japanese"},
        {"ko", "Korean"},      {"lv", "Latvian"},     {"lt", "Lithuanian"}, {"nb", "Norwegian"},
        {"nn", "Norwegian"},   {"no", "Norwegian"},   {"pl", "Polish"},     {"pt", "Portuguese"},
        {"ro", "Romanian"},    {"ru", "Russian"},     {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"},
        {"sh", "SerboCroatian"}, {"sk", "Slovak"},    {"sl", "Slovenian"},  {"es", "Spanish"},
        {"sv", "Swedish"},     {"th", "Thai"},        {"tr", "Turkish"},    {"uk", "Ukrainian"},
        {"vi", "Vietnamese"},  {"hi", "Hindi"},
    };
    // "fr_FR.UTF-8" is the language "fr" of the region "FR"; "fil" is not "fi".
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    for (auto& [key, name] : table) {
        std::string_view k(key);
        bool regional = k.find('_') != std::string_view::npos;
        if (regional ? locale.substr(0, k.size()) == k : language == k) return name;
    }
    return "English";
}

std::string DesktopAppServices::SystemLanguage() const {
    if (!config_.systemLanguage.empty()) return config_.systemLanguage;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return LanguageFromLocale(v);
    return "English";
}

void DesktopAppServices::Quit(int exitCode) {
    QuitHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (!quitRequested_) exitCode_ = exitCode;
        quitRequested_ = true;
        handler = quitHandler_;
    }
    Console::Log("****** Application quit requested, exit code " + std::to_string(exitCode));
    if (handler) handler(exitCode);
}

bool DesktopAppServices::QuitRequested() const {
    std::lock_guard lock(mutex_);
    return quitRequested_;
}

int DesktopAppServices::ExitCode() const {
    std::lock_guard lock(mutex_);
    return exitCode_;
}

void DesktopAppServices::SetQuitHandler(QuitHandler handler) {
    std::lock_guard lock(mutex_);
    quitHandler_ = std::move(handler);
}

void DesktopAppServices::OpenURL(const std::string& url) {
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
    }
    Console::Log("****** OpenURL: " + url);
}

void DesktopAppServices::Vibrate() { Console::Log("****** Vibrate"); }

std::vector<std::string> DesktopAppServices::OpenedURLs() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace cove
