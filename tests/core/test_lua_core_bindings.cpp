// The core classes as scripts call them: the call forms the operations are
// documented with (instance operations through `Instance`, class-level ones
// on the class) and the logger's script surface.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "core/log_man.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"
#include "tests/support/test_support.h"

namespace cove {
void RegisterCoreBindings(lua_State* L);

namespace {

class CoreScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lua::AddBindings(&RegisterCoreBindings); }
    void SetUp() override {
        app->persistentDataPath = dir.str();
        Services::SetApp(app);
        LogMan::LogReport = true;
        LogMan::LogWrite = true;
        LogMan::CurrentLogLevels = kAllLogLevels;
        LogMan::Init(dir.str());
        env = std::make_unique<lua::Env>();
        console.Clear();
    }
    void TearDown() override {
        LogMan::LogWrite = false;
        LogMan::CurrentLogLevels = kAllLogLevels;
        Services::Reset();
    }

    // Runs the chunk; "error: ..." when it raised, else its result as text.
    std::string Run(const std::string& chunk) {
        lua_State* L = env->L();
        const int top = lua_gettop(L);
        const std::string text = "return tostring((function() " + chunk + " end)())";
        if (luaL_loadbuffer(L, text.data(), text.size(), "=test") != LUA_OK) {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, top);
            return "syntax: " + error;
        }
        lua::CallResult r = lua::ProtectedCall(L, 0, 1);
        std::string out = r.ok ? lua_tostring(L, -1) : "error: " + r.message;
        lua_settop(L, top);
        return out;
    }

    test::TempDir dir;
    std::shared_ptr<FakeAppServices> app = std::make_shared<FakeAppServices>();
    test::ConsoleCapture console;
    std::unique_ptr<lua::Env> env;
};

TEST_F(CoreScript, CipherOperationsAnswerThroughTheInstanceAndOnTheClass) {
    struct Case {
        const char* label;
        const char* chunk;
    };
    const Case cases[] = {
        {"aes key bytes",
         "return AES.Instance:GetKeyBytes('ab') == 'ab' .. string.rep('\\0', 14) "
         "and AES.GetKeyBytes('ab') == AES.Instance:GetKeyBytes('ab')"},
        {"aes constants", "return AES.m_iROUNDS == 10 and AES.DEF_ALIGNMENT_16 == 16"},
        {"xxtea key through the instance", "return XXTEA.Instance:SetEncryptKey('SIGN', 'script key')"},
        {"xxtea round trip",
         "local c = assert(XXTEA.Instance:Encrypt('hello'))\n"
         "return #c == 4 + 12 and c:sub(1, 4) == 'SIGN' and XXTEA.Instance:Decrypt(c) == 'hello' "
         "and XXTEA.Decrypt(c) == 'hello' and XXTEA.Encrypt('hello') == c"},
        {"xxtea header", "return XXTEA.Instance:IsHasHeader('SIGNx') and not XXTEA.IsHasHeader('SIG')"},
        {"xxtea plain input", "return XXTEA.Instance:Decrypt('plain') == 'plain'"},
        {"xxtea key bytes",
         "return XXTEA.Instance:XXTeaKeyToBytes('k') == 'k' .. string.rep('\\0', 15) "
         "and XXTEA.XXTeaKeyToBytes('k') == XXTEA.Instance:XXTeaKeyToBytes('k')"},
        {"xxtea key on the class", "return XXTEA.SetEncryptKey('SIGN', 'script key')"},
        {"rijndael bytes",
         "local k = '0123456789abcdef'\n"
         "local c = assert(Rijndael.Instance:EncryptBytes('data', k))\n"
         "return #c == 16 and Rijndael.EncryptBytes('data', k) == c "
         "and Rijndael.Instance:DecryptBytes(c, k) == 'data' and Rijndael.DecryptBytes(c, k) == 'data'"},
    };
    for (const Case& c : cases) EXPECT_EQ("true", Run(c.chunk)) << c.label;
}

TEST_F(CoreScript, LoggerConstantsAndLevelsAreNamedAsDocumented) {
    EXPECT_EQ("true",
              Run("return LogMan.DEF_NEW_RUN == '---------------------- Program Line "
                  "---------------------------' and LogMan.DEF_END_RUN == '---------------------- End "
                  "---------------------------' and LogMan.ShowStack == true"));
    EXPECT_EQ("true",
              Run("local L = LogMan.LogLevel return L.NONE == 0 and L.EXCEPT == 16 and L.CRITICAL == 32"));
}

TEST_F(CoreScript, LevelOperationsLogAValuesTextAsTheRuntimeWritesIt) {
    struct Case {
        const char* value;
        const char* text;
    };
    const Case cases[] = {{"nil", ""},
                          {"true", "True"},
                          {"false", "False"},
                          {"12", "12"},
                          {"2.0", "2"},
                          {"0.5", "0.5"},
                          {"1e20", "1E+20"},
                          {"'text'", "text"},
                          {"setmetatable({}, {__tostring = function() return 'custom' end})", "custom"}};
    for (const Case& c : cases) {
        console.Clear();
        EXPECT_EQ("nil", Run(std::string("LogMan.Warning(") + c.value + ", false) return nil"));
        const auto warnings = console.Messages(ConsoleMessageType::Warning);
        ASSERT_EQ(1u, warnings.size()) << c.value;
        EXPECT_EQ(0u, warnings[0].rfind(std::string(c.text) + "\nWARNING ", 0))
            << c.value << ": " << warnings[0];
    }
}

TEST_F(CoreScript, StackInfoNamesTheCallingScriptFunction) {
    EXPECT_EQ("test:1.where(): ",
              Run("local function where() return LogMan.GetStackInfo() end local s = where() return s"));
    EXPECT_EQ("\ntest:1.where(): ",
              Run("local function where() return LogMan.getStackInfo(true) end local s = where() return s"));
    EXPECT_EQ("", Run("return LogMan.getStackInfo(false)"));
}

TEST_F(CoreScript, ExceptLogsAtCriticalOnlyWhenTheExceptBitIsSet) {
    EXPECT_EQ("nil", Run("LogMan.CurrentLogLevels = 63 - 16; LogMan.Except('broken', 'saving'); return nil"));
    EXPECT_TRUE(console.Messages().empty());

    EXPECT_EQ("nil", Run("LogMan.CurrentLogLevels = 16; LogMan.Except('broken', 'saving'); return nil"));
    const auto errors = console.Messages(ConsoleMessageType::Error);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].rfind("saving\nbroken\nstack traceback:", 0)) << errors[0];
    EXPECT_NE(std::string::npos, errors[0].find("\nCRITICAL ")) << errors[0];

    console.Clear();
    EXPECT_EQ("nil", Run("LogMan.Except('alone'); return nil"));
    ASSERT_EQ(1u, console.Messages(ConsoleMessageType::Error).size());
    EXPECT_EQ(0u, console.Messages(ConsoleMessageType::Error)[0].rfind("alone\n", 0));
}

TEST_F(CoreScript, PlatformMessagesAndRawLevelsFromScripts) {
    EXPECT_EQ("nil",
              Run("LogMan.CurrentLogLevels = 62; LogMan.ProcessExceptionReport('sys line', 'trace', 3) "
                  "LogMan.Log('odd level', 3); return nil"));
    const std::string record = LogMan::LogRecord();
    EXPECT_NE(std::string::npos, record.find(" [SYS_DEBUG]: \nsys line\ntrace\nDEBUG ")) << record;
    EXPECT_NE(std::string::npos, record.find("odd level\nDEBUG, INFO ")) << record;
}

TEST_F(CoreScript, InitStartsAFreshLogUnderThePersistentDataDirectory) {
    std::filesystem::remove_all(dir / "log");
    EXPECT_EQ("nil", Run("LogMan.Init(); return nil"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "log"));
    EXPECT_EQ(0u, LogMan::LogRecord().rfind(std::string(LogMan::DEF_NEW_RUN) + "\nINFO ", 0));
}

}  // namespace
}  // namespace cove
