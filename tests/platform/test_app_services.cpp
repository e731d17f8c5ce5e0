#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/desktop/desktop_app_services.h"
#include "platform/services.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

DesktopAppConfig ConfigIn(const test::TempDir& dir) {
    DesktopAppConfig c;
    c.appHome = dir.str() + "/home";
    c.packagePath = dir.str() + "/package";
    return c;
}

// Installs the desktop services over a package whose build settings are `settings`.
bool InstallDesktopWith(const test::TempDir& dir, const char* settings) {
    test::WriteFileBytes(dir / "package/build_settings.json", settings);
    DesktopOptions options;
    options.appHome = dir.str() + "/home";
    options.packagePath = dir.str() + "/package";
    return Services::InstallDesktop(options);
}

TEST(DesktopAppServices, CreatesTheAppHomeAndKeepsTheDeviceIdentifier) {
    test::TempDir dir;
    std::string id;
    {
        DesktopAppServices app(ConfigIn(dir));
        ASSERT_TRUE(app.Ready());
        EXPECT_TRUE(fs::is_directory(app.PersistentDataPath()));
        EXPECT_EQ(app.PersistentDataPath(), dir.str() + "/home/persistent");
        EXPECT_EQ(app.DataPath(), dir.str() + "/package");
        EXPECT_EQ(app.StreamingAssetsPath(), dir.str() + "/package/StreamingAssets");
        EXPECT_EQ(app.PlatformName(), "Android");
        id = app.DeviceUniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(app.Device().deviceUniqueIdentifier, id);
    }
    DesktopAppServices again(ConfigIn(dir));
    EXPECT_EQ(again.DeviceUniqueIdentifier(), id);

    test::TempDir elsewhere;
    EXPECT_NE(DesktopAppServices(ConfigIn(elsewhere)).DeviceUniqueIdentifier(), id);
}

TEST(DesktopAppServices, ReportsDeviceFactsForGameRequests) {
    test::TempDir dir;
    DesktopAppServices app(ConfigIn(dir));
    DeviceFacts d = app.Device();
    EXPECT_FALSE(d.operatingSystem.empty());
    EXPECT_FALSE(d.deviceModel.empty());
    EXPECT_GT(d.systemMemorySize, 0);
    EXPECT_GT(d.maxTextureSize, 0);
    EXPECT_EQ(app.ScreenWidth(), 1080);
    EXPECT_EQ(app.ScreenHeight(), 1920);
}

TEST(DesktopAppServices, LanguageNamesFromLocales) {
    const std::pair<const char*, const char*> cases[] = {{"en_US.UTF-8", "English"},
                                                         {"de_DE", "German"},
                                                         {"zh_CN.UTF-8", "ChineseSimplified"},
                                                         {"zh_TW", "ChineseTraditional"},
                                                         {"ja_JP", "Japanese"},
                                                         {"fr_FR.UTF-8", "French"},
                                                         {"nb_NO", "Norwegian"},
                                                         {"sr_RS@latin", "SerboCroatian"},
                                                         {"uk_UA", "Ukrainian"},
                                                         {"zh", "Chinese"},
                                                         {"fil_PH", "English"},  // not Finnish
                                                         {"C", "English"},
                                                         {"", "English"}};
    for (auto& [locale, name] : cases)
        EXPECT_EQ(DesktopAppServices::LanguageFromLocale(locale), name) << locale;

    test::TempDir dir;
    auto config = ConfigIn(dir);
    config.systemLanguage = "French";
    EXPECT_EQ(DesktopAppServices(config).SystemLanguage(), "French");
}

TEST(DesktopAppServices, QuitReachesItsHandlerOnceAndUrlsAreRecorded) {
    test::ConsoleCapture console;
    test::TempDir dir;
    DesktopAppServices app(ConfigIn(dir));
    std::vector<int> codes;
    app.SetQuitHandler([&](int code) { codes.push_back(code); });
    app.Quit(2);
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(app.ExitCode(), 2);
    EXPECT_EQ(codes, (std::vector<int>{2}));

    app.OpenURL("https://example.com/update");
    EXPECT_EQ(app.OpenedURLs(), (std::vector<std::string>{"https://example.com/update"}));
    EXPECT_TRUE(console.Contains("****** OpenURL: https://example.com/update"));
}

TEST(DesktopAppServices, AnAppHomeThatCannotBeMadeIsNotReady) {
    test::ConsoleCapture console;
    test::TempDir dir;
    test::WriteFileBytes(dir / "file", "x");
    DesktopAppConfig c;
    c.appHome = dir.str() + "/file/home";
    EXPECT_FALSE(DesktopAppServices(c).Ready());
    EXPECT_TRUE(console.Contains("DesktopAppServices: cannot create"));
}

TEST(Services, ChoosesBackendsInOnePlace) {
    test::TempDir dir;
    test::WriteFileBytes(
        dir / "package/build_settings.json",
        R"({ "package_identifier": "com.test.merge", "app_version": "1.0.3", "platform_name": "Desktop",
               "system_language": "French" })");
    DesktopOptions options;
    options.appHome = dir.str() + "/home";
    options.packagePath = dir.str() + "/package";
    ASSERT_TRUE(Services::InstallDesktop(options));
    EXPECT_EQ(Services::App().PackageIdentifier(), "com.test.merge");
    EXPECT_EQ(Services::App().AppVersion(), "1.0.3");
    EXPECT_EQ(Services::App().PlatformName(), "Desktop");
    EXPECT_EQ(Services::App().SystemLanguage(), "French");  // the build's setting over the locale
    ASSERT_TRUE(Services::Prefs().SetInt("k", 3));
    EXPECT_TRUE(fs::exists(dir.str() + "/home/persistent/prefs.sqlite3"));
    ASSERT_TRUE(Services::Credentials().Store("t", "v"));
    EXPECT_TRUE(fs::exists(dir.str() + "/home/credentials.bin"));

    struct Clock {
        int now = 5;
    };
    Services::Set(std::make_shared<Clock>());
    EXPECT_EQ(Services::Get<Clock>()->now, 5);

    Services::InstallFakes();
    EXPECT_FALSE(Services::Prefs().HasKey("k"));
    Services::Reset();
    EXPECT_EQ(Services::Get<Clock>(), nullptr);
    EXPECT_EQ(Services::App().PlatformName(), "Android") << "null objects, never nullptr";
}

TEST(Services, PlatformNameIsABuildSettingAndroidByDefault) {
    struct Case {
        const char* settings;
        const char* platform;
    };
    const Case cases[] = {
        {R"({})", "Android"},
        {R"({ "platform": "iOS" })", "iOS"},
        {R"({ "platform": "iOS", "platform_name": "Desktop" })", "iOS"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        ASSERT_TRUE(InstallDesktopWith(dir, c.settings));
        EXPECT_EQ(Services::App().PlatformName(), c.platform) << c.settings;
        Services::Reset();
    }
}

TEST(Services, TheScreenComesFromTheBuildSettingsOrTheOptions) {
    struct Case {
        const char* settings;
        int width, height;
        float dpi;
        ScreenArea safeArea;
    };
    const Case cases[] = {
        {R"({})", 1080, 1920, 420, {0, 0, 1080, 1920}},
        {R"({ "screen_width": 1170, "screen_height": 2532, "screen_dpi": 460,
              "screen_safe_area": "0, 102, 1170, 2328" })",
         1170,
         2532,
         460,
         {0, 102, 1170, 2328}},
        {R"({ "screen_width": 720, "screen_safe_area": "not an area" })", 720, 1920, 420, {0, 0, 720, 1920}},
        {R"({ "screen_safe_area": "1,2,3" })", 1080, 1920, 420, {0, 0, 1080, 1920}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        ASSERT_TRUE(InstallDesktopWith(dir, c.settings));
        EXPECT_EQ(Services::App().ScreenWidth(), c.width) << c.settings;
        EXPECT_EQ(Services::App().ScreenHeight(), c.height) << c.settings;
        EXPECT_EQ(Services::App().ScreenDpi(), c.dpi) << c.settings;
        EXPECT_EQ(Services::App().SafeArea(), c.safeArea) << c.settings;
        Services::Reset();
    }
}

}  // namespace
}  // namespace cove
