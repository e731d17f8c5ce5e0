#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/md5_tools.h"
#include "core/player_prefs_ex.h"
#include "tests/core/test_storage_fixture.h"

namespace cove {
namespace {

class PlayerPrefsExTest : public ::testing::Test {
protected:
    test::ConsoleCapture console;
    test::StorageEnvironment env;
};

TEST_F(PlayerPrefsExTest, StoresEncryptedValuesUnderHashedKeys) {
    PlayerPrefsEx::SetString("Language", "French");
    const std::string hashed = MD5Tools::MD5String("Language");
    ASSERT_TRUE(env.prefs->HasKey(hashed));
    EXPECT_FALSE(env.prefs->HasKey("Language"));
    EXPECT_EQ(env.prefs->GetString(hashed), Rijndael::Instance().EncryptBase64("French").value());

    std::string data = "old";
    EXPECT_TRUE(PlayerPrefsEx::GetString("Language", data));
    EXPECT_EQ(data, "French");
}

TEST_F(PlayerPrefsExTest, MissingKeysGiveEmptyTextAndFalse) {
    std::string data = "old";
    EXPECT_FALSE(PlayerPrefsEx::GetString("absent", data));
    EXPECT_EQ(data, "");
    EXPECT_FALSE(PlayerPrefsEx::HasKey("absent"));
}

TEST_F(PlayerPrefsExTest, AnEmptyValueIsStoredAndReadBackAsEmpty) {
    PlayerPrefsEx::SetString("blank", "");
    EXPECT_TRUE(console.Contains("##### EncryptBase64"));
    std::string data = "old";
    EXPECT_TRUE(PlayerPrefsEx::GetString("blank", data));
    EXPECT_EQ(data, "");
}

TEST_F(PlayerPrefsExTest, AStoredValueThatNoLongerDecryptsReadsAsMissing) {
    env.prefs->SetString(MD5Tools::MD5String("hurt"), "not the cipher");
    std::string data = "old";
    EXPECT_FALSE(PlayerPrefsEx::GetString("hurt", data));
    EXPECT_EQ(data, "");
    EXPECT_FALSE(console.Messages(ConsoleMessageType::Error).empty());
}

TEST_F(PlayerPrefsExTest, GetIntParsesDecimalTextOnly) {
    struct Case {
        const char* stored;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"12", true, 12},     {" -7 ", true, -7},     {"+5", true, 5},           {"0", true, 0},
        {"12a", false, 0},    {"", false, 0},         {"1.5", false, 0},         {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"--1", false, 0},  {"+-1", false, 0},         {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        PlayerPrefsEx::SetString("n", c.stored);
        int data = 99;
        EXPECT_EQ(PlayerPrefsEx::GetInt("n", data), c.ok) << c.stored;
        EXPECT_EQ(data, c.value) << c.stored;
    }
    int data = 99;
    EXPECT_FALSE(PlayerPrefsEx::GetInt("absent", data));
    EXPECT_EQ(data, 0);
}

TEST_F(PlayerPrefsExTest, NumbersRoundTripThroughTheirText) {
    PlayerPrefsEx::SetInt("i", -42);
    int i = 0;
    EXPECT_TRUE(PlayerPrefsEx::GetInt("i", i));
    EXPECT_EQ(i, -42);

    for (double value : {0.1, -2.5, 1e20, 1e-7, 123456789.125, std::numeric_limits<double>::max()}) {
        PlayerPrefsEx::SetDouble("d", value);
        double d = 0;
        EXPECT_TRUE(PlayerPrefsEx::GetDouble("d", d)) << value;
        EXPECT_EQ(d, value);
    }
    PlayerPrefsEx::SetString("d", "abc");
    double d = 7;
    EXPECT_FALSE(PlayerPrefsEx::GetDouble("d", d));
    EXPECT_EQ(d, 0);
}

TEST_F(PlayerPrefsExTest, DeleteKeyTellsWhetherTheKeyWasThereAndDeleteAllClearsEverything) {
    PlayerPrefsEx::SetString("a", "1");
    EXPECT_TRUE(PlayerPrefsEx::DeleteKey("a"));
    EXPECT_FALSE(PlayerPrefsEx::DeleteKey("a"));
    EXPECT_FALSE(PlayerPrefsEx::HasKey("a"));

    PlayerPrefsEx::SetString("b", "2");
    env.prefs->SetString("written elsewhere", "x");
    PlayerPrefsEx::DeleteAll();
    EXPECT_FALSE(PlayerPrefsEx::HasKey("b"));
    EXPECT_FALSE(env.prefs->HasKey("written elsewhere"));
}

}  // namespace
}  // namespace cove
