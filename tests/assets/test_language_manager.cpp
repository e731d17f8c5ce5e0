#include <gtest/gtest.h>

#include "assets/language_manager.h"
#include "core/player_prefs_ex.h"
#include "core/rijndael.h"
#include "engine/scene_loader.h"
#include "engine/ui.h"
#include "platform/desktop/desktop_app_services.h"
#include "platform/fake_app_services.h"
#include "platform/memory_prefs_store.h"
#include "platform/services.h"
#include "tests/assets/asset_fixture.h"

namespace cove {
namespace {

using test::Logged;
using Lines = std::vector<std::string>;

// English (10) is the default; French (14) is switched on unless asked otherwise.
std::string LanguageTable(bool frenchOn, bool withDefault = true) {
    return std::string(R"([{"id": 1, "unityid": 10, "on_off": "1", "isdefault": ")") +
           (withDefault ? "1" : "0") + R"("}, {"id": 2, "unityid": 14, "on_off": ")" +
           (frenchOn ? "1" : "0") +
           R"(", "isdefault": "0"}, {"id": 3, "unityid": 40, "on_off": "1", "isdefault": "0"}])";
}

constexpr const char* kTexts = R"([
    {"id": 1021, "english": "Retry", "french": "Réessayer"},
    {"id": 1022, "english": "Notice", "french": "Avis"},
    {"id": 2001, "english": "{0} / {1}", "french": "{0} sur {1}"}
])";

class LanguageManagerTest : public ::testing::Test {
protected:
    LanguageManagerTest()
        : app(std::make_shared<FakeAppServices>()), prefs(std::make_shared<MemoryPrefsStore>()) {
        Services::SetApp(app);
        Services::SetPrefs(prefs);
        Rijndael::Instance().SetEncryptKey(std::string("cove-test-key-16"));
        fixture.AddBuiltin("Config/langMult.bytes", kTexts);
    }
    ~LanguageManagerTest() override { Services::Reset(); }

    std::string Stored() {
        std::string value;
        return PlayerPrefsEx::GetString("Language", value) ? value : "<none>";
    }

    test::ConsoleCapture console;
    std::shared_ptr<FakeAppServices> app;
    std::shared_ptr<MemoryPrefsStore> prefs;
    test::AssetFixture fixture;
    LanguageManager lang;
};

TEST(LanguageCodes, EveryDesktopLanguageNameIsAPlatformLanguage) {
    for (const char* locale : {"af_ZA", "ar_EG", "cs_CZ", "de_DE", "en_GB", "fr_FR", "hi_IN", "ja_JP",
                               "nb_NO", "pt_BR", "sr_RS", "uk_UA", "vi_VN", "zh", "zh_CN", "zh_TW"})
        EXPECT_NE(LanguageManager::kUnknownLanguage,
                  LanguageManager::LanguageCode(DesktopAppServices::LanguageFromLocale(locale)))
            << locale;
    EXPECT_EQ(14, LanguageManager::LanguageCode("French"));
    EXPECT_EQ(40, LanguageManager::LanguageCode("ChineseSimplified"));
    EXPECT_EQ(43, LanguageManager::LanguageCode("Klingon"));
    EXPECT_EQ("Hindi", LanguageManager::LanguageName(42));
    EXPECT_EQ("Unknown", LanguageManager::LanguageName(-1));
}

TEST_F(LanguageManagerTest, FirstRunTakesTheDeviceLanguageWhenItIsSwitchedOn) {
    fixture.AddBuiltin("Config/language_config.bytes", LanguageTable(true));
    app->systemLanguage = "French";
    lang.Init();
    EXPECT_EQ(14, lang.GetSystemLang());
    EXPECT_EQ("14", Stored());
    EXPECT_EQ("french", lang.GetLangName());
    EXPECT_EQ("Avis", lang.GetLang(1022));
}

TEST_F(LanguageManagerTest, FirstRunFallsBackToTheDefaultRow) {
    struct Case {
        const char* what;
        std::string table;
        std::string device;
    };
    const Case cases[] = {
        {"device language switched off", LanguageTable(false), "French"},
        {"device language not in the table", LanguageTable(true), "Korean"},
        {"device language not listed at all", LanguageTable(true), "Klingon"},
    };
    for (const auto& c : cases) {
        prefs->DeleteAll();
        fixture.AddBuiltin("Config/language_config.bytes", c.table);
        fixture.resources->Clear();
        app->systemLanguage = c.device;
        LanguageManager fresh;
        fresh.Init();
        EXPECT_EQ(10, fresh.GetSystemLang()) << c.what;
        EXPECT_EQ("10", Stored()) << c.what;
        EXPECT_EQ("english", fresh.GetLangName()) << c.what;
        EXPECT_EQ("Retry", fresh.GetLang("1021")) << c.what;
    }
}

TEST_F(LanguageManagerTest, AStoredChoiceWinsButZeroCountsAsNone) {
    fixture.AddBuiltin("Config/language_config.bytes", LanguageTable(true));
    app->systemLanguage = "French";
    PlayerPrefsEx::SetString("Language", "10");
    lang.Init();
    EXPECT_EQ(10, lang.GetSystemLang());

    PlayerPrefsEx::SetString("Language", "0");  // Afrikaans reads as no choice, on every start
    LanguageManager again;
    again.Init();
    EXPECT_EQ(14, again.GetSystemLang());
    EXPECT_EQ("14", Stored());
}

TEST_F(LanguageManagerTest, WithoutADefaultRowNothingIsStoredAndTheConsoleSaysSo) {
    fixture.AddBuiltin("Config/language_config.bytes", LanguageTable(false, false));
    app->systemLanguage = "French";
    console.Clear();
    lang.Init();
    EXPECT_TRUE(console.Contains("language_config表缺乏默认语言"));
    EXPECT_EQ("<none>", Stored());
    EXPECT_EQ(14, lang.GetSystemLang());  // the device's code stays in memory
}

TEST_F(LanguageManagerTest, AMissingLanguageTableEndsWithTheDefaultLanguageError) {
    console.Clear();
    lang.Init();
    EXPECT_EQ(nullptr, lang.langConfig);
    EXPECT_TRUE(console.Contains("language_config表缺乏默认语言"));
}

TEST_F(LanguageManagerTest, LookupsAndFormats) {
    fixture.AddBuiltin("Config/language_config.bytes", LanguageTable(true));
    lang.Init();
    console.Clear();
    EXPECT_EQ("LangErr:null", lang.GetLang(""));
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_EQ("3 / 5", lang.GetLangFormat("2001", {"3", "5"}));
    EXPECT_EQ("Retry", lang.GetLang(1021));
}

TEST_F(LanguageManagerTest, AMissingIdLogsOnceHoweverOftenItIsAsked) {
    fixture.AddBuiltin("Config/language_config.bytes", LanguageTable(true));
    lang.Init();
    console.Clear();
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ("LangErr:999", lang.GetLang(999));
    EXPECT_EQ("LangErr:998", lang.GetLang("998"));
    EXPECT_EQ((Lines{"###### lang id:999", "###### lang id:998"}),
              Logged(console, ConsoleMessageType::Error));
}

TEST_F(LanguageManagerTest, BeforeInitEveryLookupFails) {
    test::ConsoleCapture quiet;
    EXPECT_EQ("LangErr:1021", lang.GetLang(1021));
}

TEST_F(LanguageManagerTest, SetSystemLangStoresTheChoiceAndKeepsTheColumnUntilTheNextInit) {
    fixture.AddBuiltin("Config/language_config.bytes", LanguageTable(true));
    lang.Init();
    lang.SetSystemLang(14);
    EXPECT_EQ("14", Stored());
    EXPECT_EQ(14, lang.GetSystemLang());
    EXPECT_EQ("english", lang.GetLangName());
    EXPECT_EQ("Retry", lang.GetLang(1021));
    lang.Init();
    EXPECT_EQ("french", lang.GetLangName());
    EXPECT_EQ("Réessayer", lang.GetLang(1021));
}

TEST_F(LanguageManagerTest, UpdateUILangFillsMarkedTextsIncludingInactiveOnes) {
    fixture.AddBuiltin("Config/language_config.bytes", LanguageTable(true));
    lang.Init();
    auto tree = SceneLoader::ParseTemplate(R"({"root": {"name": "Page", "children": [
        {"name": "Title_m_TxtAuto1022", "components": [{"type": "Text", "fields": {"text": "x"}}]},
        {"name": "Hidden", "active": false, "children": [
            {"name": "Deep", "children": [
                {"name": "m_TxtAuto1021", "components": [{"type": "Text"}]}]}]},
        {"name": "Plain", "components": [{"type": "Text", "fields": {"text": "keep"}}]},
        {"name": "m_TxtAuto1021m_TxtAuto7", "components": [{"type": "Text"}]}]}})",
                                           "page");
    ASSERT_NE(nullptr, tree);
    Node* page = fixture.engine->Adopt(std::move(tree));
    lang.UpdateUILang(page);
    auto text = [&](const char* path) { return page->Find(path)->GetComponent<Text>()->text; };
    EXPECT_EQ("Notice", text("Title_m_TxtAuto1022"));
    EXPECT_EQ("Retry", text("Hidden/Deep/m_TxtAuto1021"));
    EXPECT_EQ("keep", text("Plain"));
    // Everything after the first marker is the id.
    EXPECT_EQ("LangErr:1021m_TxtAuto7", text("m_TxtAuto1021m_TxtAuto7"));
}

}  // namespace
}  // namespace cove
