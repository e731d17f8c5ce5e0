// cove-lua --package, run as the program itself on a package made by the
// test: the record is loaded with the record key before the script runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/aes.h"
#include "core/rijndael.h"
#include "tests/tools/test_package.h"

namespace cove {
namespace {

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    int code = -1;
    std::string stderrText;
};

Outcome RunCoveLua(const test::TestPackage& package, const std::string& script,
                   const std::vector<std::string>& args) {
    std::string errFile = (package.dir.path() / "stderr.txt").string();
    std::string command = Quoted(COVE_LUA_PROGRAM) + " --fast --frames 60 --home " +
                          Quoted(package.Home().string()) + " --package " + Quoted(package.Root().string()) +
                          " " + Quoted(std::string(COVE_TOOLS_TEST_LUA_DIR) + "/" + script);
    for (const std::string& a : args) command += " " + Quoted(a);
    command += " > /dev/null 2> " + Quoted(errFile);
    int status = std::system(command.c_str());
    Outcome out;
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.stderrText = test::ReadFileBytes(errFile);
    return out;
}

TEST(CoveLuaPackage, ScriptsRunAgainstThePackagesKeysAndInstallTheirOwn) {
    test::RecordSection section;
    test::TestPackage package(section);
    const std::string table = R"({"1001": {"name": "shell", "value": 3}})";
    // The config table as the update pipeline leaves it in the hot-data folder.
    AES cipher;
    ASSERT_TRUE(cipher.SetEncryptKey(section.configKey, true));
    test::WriteFileBytes(package.Persistent() / "HotData" / "Android" / "Config" / "item.bytes",
                         *cipher.Encrypt(table));
    std::string version = *Rijndael::Instance().EncryptBase64("1.0.3", section.textKey);

    Outcome run = RunCoveLua(package, "package_record.lua", {table, version, "1.0.3", section.scriptSign});
    EXPECT_EQ(run.code, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find(test::kRecordKey), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stderrText.find(section.configKey), std::string::npos) << run.stderrText;
}

TEST(CoveLuaPackage, WithoutTheRecordKeyTheScriptDoesNotRun) {
    test::TestPackage package(test::RecordSection{});
    std::filesystem::remove(package.Home() / "secrets.json");
    Outcome run = RunCoveLua(package, "package_record.lua", {});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.stderrText.find("no record key"), std::string::npos) << run.stderrText;
}

}  // namespace
}  // namespace cove
