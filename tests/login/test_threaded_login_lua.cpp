// The login SDK as scripts use it: Lua chunks log in against the loopback
// login SDK server and read the remembered values.
#include <gtest/gtest.h>

#include "core/md5_tools.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"
#include "tests/login/login_fixture.h"

namespace cove {
void RegisterLoginBindings(lua_State* L);

namespace test {
namespace {

class ScriptedLogin : public LoginSdkFixture {
protected:
    static void SetUpTestSuite() { lua::AddBindings(&RegisterLoginBindings); }

    std::string Global(const char* name) {
        lua_getglobal(env.L(), name);
        size_t length = 0;
        const char* text = lua_type(env.L(), -1) != LUA_TNIL ? luaL_tolstring(env.L(), -1, &length) : nullptr;
        std::string out = text ? std::string(text, length) : "<nil>";
        lua_settop(env.L(), 0);
        return out;
    }
    void Run(const std::string& chunk) {
        lua::CallResult r = env.DoString(chunk, "test");
        ASSERT_TRUE(r.ok) << r.Describe();
    }

    lua::Env env;
};

TEST_F(ScriptedLogin, ScriptsLogInAndReadTheRememberedValues) {
    server.SetReply("/login", R"({"info":{"result":"0"},"data":{"token":"lua-token","binding":1}})");
    RegisterSecret("lua-token");
    Run(R"(
        local sdk = LoginSDKManager.Instance
        sdk:LoginWithParams({email = "a@b.cd", pass = LoginUtility.MD5String("pw")}, function(code, value, text)
            result = code .. " " .. value .. " " .. #text
        end)
        valid = tostring(LoginSDKManager.IsEmail(" a@b.cd "))
        order = LoginUtility.TranslateData({x = "1"})
        absent = tostring(LoginUtility.TranslateData(nil))
        LoginSDKManager.SetAccountEmail("s@t.uv")
        kinds = LoginSDKManager.LoginType.AccountPass .. " " .. LoginNet_Http.UrlID.register
        missing = "[" .. SDKLanguageManager.Instance:GetLang(4242) .. "]"
    )");
    ASSERT_TRUE(StepUntil([&] { return Global("result") != "<nil>"; }));
    EXPECT_EQ(Global("result"), "0 1 9");
    EXPECT_EQ(Global("valid"), "true");
    EXPECT_EQ(Global("order"), "?x=1");
    EXPECT_EQ(Global("absent"), "nil");
    EXPECT_EQ(Global("kinds"), "5 10000");
    EXPECT_EQ(Global("missing"), "[]");
    EXPECT_TRUE(console.Contains("Login sdk 未找到 ID: 4242 的多语言"));
    EXPECT_EQ(LoginSDKManager::GetAccountEmail(), "s@t.uv");
    EXPECT_EQ(sdk->LOGIN_TOKEN, "lua-token");
    EXPECT_EQ(server.Requests().at(0).params.find("pass")->second, MD5Tools::MD5String("pw"));
}

// A script may call the class-level operations on the class or on the
// instance; both forms reach the same stores.
TEST_F(ScriptedLogin, ClassLevelOperationsTakeTheClassAndTheInstanceForm) {
    struct Case {
        const char* chunk;
        const char* email;
        const char* password;
        const char* token;
        int type;
        const char* check;
    };
    const Case cases[] = {
        {R"(local s = LoginSDKManager
            s.SetAccountEmail("c@l.as"); s.SetAccountPassWord("pw-c"); s.SetLastToken("tk-c")
            s.SetLastLoginType(3)
            check = tostring(s.IsEmail("c@l.as")) .. tostring(s.IsEmail("nope")) .. s.GetLastLoginType())",
         "c@l.as", "pw-c", "tk-c", 3, "truefalse3"},
        {R"(local s = LoginSDKManager.Instance
            s:SetAccountEmail("i@n.st"); s:SetAccountPassWord("pw-i"); s:SetLastToken("tk-i")
            s:SetLastLoginType(5)
            check = tostring(s:IsEmail("i@n.st")) .. tostring(s:IsEmail("nope")) .. s:GetLastLoginType())",
         "i@n.st", "pw-i", "tk-i", 5, "truefalse5"},
    };
    for (const Case& c : cases) {
        Run(c.chunk);
        EXPECT_EQ(Global("check"), c.check) << c.chunk;
        EXPECT_EQ(LoginSDKManager::GetAccountEmail(), c.email);
        EXPECT_EQ(LoginSDKManager::GetAccountPassWord(), c.password);
        EXPECT_EQ(LoginSDKManager::GetLastToken(), c.token);
        EXPECT_EQ(LoginSDKManager::GetLastLoginType(), c.type);
    }
}

}  // namespace
}  // namespace test
}  // namespace cove
