#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "core/log_man.h"
#include "core/log_writer.h"
#include "tests/support/test_support.h"

namespace cove::stack_probe {
// A function with external linkage: only those have names in the binary's
// exported symbols.
[[gnu::noinline]] std::string StackOfANamedFunction() { return TracedError("failed").StackTrace(); }
}  // namespace cove::stack_probe

namespace cove {
namespace {

namespace fs = std::filesystem;

// The text with every local time "yyyy-MM-dd HH:mm:ss,fff" shown as "<time>".
std::string WithoutTimes(const std::string& text) {
    constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd,ddd";
    auto timeAt = [&](size_t at) {
        if (at + kShape.size() > text.size()) return false;
        for (size_t i = 0; i < kShape.size(); ++i) {
            const char c = text[at + i];
            if (kShape[i] == 'd' ? (c < '0' || c > '9') : c != kShape[i]) return false;
        }
        return true;
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (timeAt(i)) {
            out += "<time>";
            i += kShape.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// A fresh logger over a temporary data directory, writing to its buffer,
// with the switches put back afterwards.
class LogManTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogMan::LogReport = true;
        LogMan::LogWrite = true;
        LogMan::CurrentLogLevels = kAllLogLevels;
        LogMan::Init(dir.str());
        console.Clear();
    }
    void TearDown() override {
        LogMan::LogReport = true;
        LogMan::LogWrite = false;
        LogMan::CurrentLogLevels = kAllLogLevels;
    }

    // The buffer without the start banner.
    std::string Buffer() const {
        std::string record = LogMan::LogRecord();
        size_t end = record.find("\r\n");
        return end == std::string::npos ? record : record.substr(end + 2);
    }
    fs::path LogDir() const { return dir / "log"; }

    test::TempDir dir;
    test::ConsoleCapture console;
};

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second,
                                                int millis) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(millis);
}

TEST(LogLevelName, ShowsEnumeratorNamesCombinationsAndUnknownValues) {
    const std::pair<int, std::string> cases[] = {
        {0, "NONE"},   {1, "DEBUG"},         {2, "INFO"},          {4, "WARNING"}, {8, "ERROR"},
        {16, "EXCEPT"}, {32, "CRITICAL"},    {3, "DEBUG, INFO"},   {40, "ERROR, CRITICAL"},
        {64, "64"},    {65, "65"},           {-1, "-1"},
    };
    for (const auto& [bits, name] : cases) EXPECT_EQ(LogLevelName(static_cast<LogLevel>(bits)), name) << bits;
}

TEST(LogManEntry, IsMessageThenLevelNameAndLocalTimeWithMilliseconds) {
    const auto when = LocalTime(2024, 3, 5, 14, 7, 9, 42);
    EXPECT_EQ(LogMan::FormatEntry("abc", LogLevel::INFO, when), "abc\nINFO 2024-03-05 14:07:09,042");
    EXPECT_EQ(LogMan::FormatEntry("", LogLevel::NONE, LocalTime(1999, 12, 31, 23, 59, 59, 999)),
              "\nNONE 1999-12-31 23:59:59,999");
}

TEST(LogManCaller, ParsesTypeAndMethodFromFunctionSignatures) {
    struct Case {
        const char* signature;
        const char* type;
        const char* method;
    };
    const Case cases[] = {
        {"void cove::StorageManager::Init()", "StorageManager", "Init"},
        {"static void cove::LogMan::Info(const cove::FormatArg&, bool, std::source_location)", "LogMan", "Info"},
        {"virtual void {anonymous}::LogManTest_Levels_Test::TestBody()", "LogManTest_Levels_Test", "TestBody"},
        {"void cove::(anonymous namespace)::Helper::Run(int)", "Helper", "Run"},
        {"cove::ThreadWorker::ThreadWorker(std::chrono::milliseconds)", "ThreadWorker", "ThreadWorker"},
        {"std::vector<std::pair<int, int> > cove::Grid::Cells(int) const", "Grid", "Cells"},
        {"void cove::Pool<T>::Grow(std::size_t) [with T = int; std::size_t = long unsigned int]", "Pool", "Grow"},
        {"cove::Scene::Load()::<lambda(int)>", "Scene", "Load"},
        {"bool cove::Less::operator()(int, int) const", "Less", "operator()"},
        {"int main(int, char**)", "", "main"},
    };
    for (const Case& c : cases) {
        LogMan::CallerNames names = LogMan::ParseCaller(c.signature);
        EXPECT_EQ(names.type, c.type) << c.signature;
        EXPECT_EQ(names.method, c.method) << c.signature;
    }
}

struct StackProbe {
    static std::string Where() { return LogMan::GetStackInfo(); }
    void Report() { LogMan::Warning("probe"); }
};

TEST_F(LogManTest, StackInfoNamesTheTypeAndMethodThatLogged) {
    EXPECT_EQ(StackProbe::Where(), "StackProbe.Where(): ");
    StackProbe().Report();
    EXPECT_EQ(WithoutTimes(Buffer()), "probe\nStackProbe.Report(): \nWARNING <time>\n\r\n");
    EXPECT_EQ(LogMan::getStackInfo(false), "");
}

TEST_F(LogManTest, LevelOperationsEchoAtTheirSeverityAndBufferTheEntry) {
    struct Case {
        void (*log)(const FormatArg&, bool, std::source_location);
        const char* level;
        ConsoleMessageType type;
    };
    const Case cases[] = {
        {&LogMan::Debug, "DEBUG", ConsoleMessageType::Log},
        {&LogMan::Info, "INFO", ConsoleMessageType::Log},
        {&LogMan::Warning, "WARNING", ConsoleMessageType::Warning},
        {&LogMan::Error, "ERROR", ConsoleMessageType::Error},
        {&LogMan::Critical, "CRITICAL", ConsoleMessageType::Error},
    };
    for (const Case& c : cases) {
        SetUp();
        c.log("x", true, std::source_location::current());
        const std::string entry = std::string("x\nLogManTest_LevelOperationsEchoAtTheirSeverityAndBufferTheEntry_Test."
                                              "TestBody(): \n") + c.level + " <time>";
        auto lines = console.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.level;
        EXPECT_EQ(lines[0].type, c.type) << c.level;
        EXPECT_EQ(WithoutTimes(lines[0].message), entry);
        EXPECT_EQ(Buffer(), lines[0].message + "\n\r\n");
    }
}

TEST_F(LogManTest, MessagesOfAnyValueUseTheirText) {
    LogMan::Info(42, false);
    LogMan::Info(2.5, false);
    LogMan::Info(true, false);
    LogMan::Info(std::string("text"), false);
    const std::string buffer = Buffer();
    for (const char* text : {"42\nINFO", "2.5\nINFO", "True\nINFO", "text\nINFO"})
        EXPECT_NE(buffer.find(text), std::string::npos) << text;
}

TEST_F(LogManTest, LevelMaskSilencesLevelsThatAreSwitchedOff) {
    LogMan::CurrentLogLevels = 62;
    LogMan::Debug("quiet", false);
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_EQ(LogMan::LogRecord().find("quiet"), std::string::npos);

    LogMan::CurrentLogLevels = 0;
    LogMan::Error("quiet too");
    EXPECT_FALSE(console.Contains("quiet too"));
}

TEST_F(LogManTest, ReportSwitchOffSilencesEverything) {
    LogMan::LogReport = false;
    LogMan::CurrentLogLevels = 0;  // platform messages would otherwise be logged
    const std::string before = LogMan::LogRecord();
    LogMan::Debug("a");
    LogMan::Critical("b");
    LogMan::Log("c", LogLevel::ERROR);
    LogMan::Except(std::runtime_error("d"));
    LogMan::ProcessExceptionReport("e", "", ConsoleMessageType::Error);
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_EQ(LogMan::LogRecord(), before);
}

TEST_F(LogManTest, LevelsWithoutAConsoleSeverityAreBufferedButNotEchoed) {
    LogMan::Log("none", LogLevel::NONE);
    LogMan::Log("both", static_cast<LogLevel>(3));
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_EQ(WithoutTimes(Buffer()), "none\nNONE <time>\n\r\nboth\nDEBUG, INFO <time>\n\r\n");
}

TEST_F(LogManTest, WriteSwitchOffEchoesWithoutBuffering) {
    LogMan::LogWrite = false;
    LogMan::Info("echo only");
    EXPECT_TRUE(console.Contains("echo only"));
    EXPECT_EQ(Buffer(), "");
}

TEST_F(LogManTest, PlatformMessagesAreLoggedOnlyAtLevelsTheMaskSwitchedOff) {
    struct Case {
        ConsoleMessageType type;
        int mask;
        std::string expectedPrefix;  // empty: dropped
    };
    const Case cases[] = {
        {ConsoleMessageType::Log, kAllLogLevels, ""},
        {ConsoleMessageType::Log, 62, " [SYS_DEBUG]: \n"},
        {ConsoleMessageType::Assert, 62, " [SYS_DEBUG]: \n"},
        {ConsoleMessageType::Warning, 62, ""},
        {ConsoleMessageType::Warning, kAllLogLevels & ~4, " [SYS_WARNING]: \n"},
        {ConsoleMessageType::Error, kAllLogLevels & ~8, " [SYS_ERROR]: \n"},
        {ConsoleMessageType::Exception, kAllLogLevels & ~16, " [SYS_EXCEPT]: \n"},
        {static_cast<ConsoleMessageType>(9), 62, " [SYS_DEBUG]: \n"},
    };
    for (const Case& c : cases) {
        SetUp();
        LogMan::CurrentLogLevels = c.mask;
        Console::Print(c.type, "platform says", "at frame");
        if (c.expectedPrefix.empty()) {
            EXPECT_EQ(Buffer(), "") << static_cast<int>(c.type);
            continue;
        }
        const std::string expected = c.expectedPrefix + "platform says\nat frame\n";
        EXPECT_EQ(Buffer().substr(0, expected.size()), expected) << static_cast<int>(c.type);
    }
}

TEST_F(LogManTest, ExceptReportsTheChainAtCriticalWithTheInnermostStack) {
    auto throwChain = [] {
        try {
            try {
                throw TracedError("inner", "inner frames");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("middle"));
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    };
    try {
        throwChain();
    } catch (const std::exception& e) {
        LogMan::Except(e, "while saving");
        LogMan::Except(e);
        LogMan::CurrentLogLevels = LogLevelBits(LogLevel::CRITICAL);
        LogMan::Except(e, "silent");
    }
    EXPECT_EQ(WithoutTimes(Buffer()),
              "while saving\nouter\ninner frames\nCRITICAL <time>\n\r\nouter\ninner frames\nCRITICAL <time>\n\r\n");
    ASSERT_EQ(console.Messages(ConsoleMessageType::Error).size(), 2u);
}

TEST_F(LogManTest, TracedErrorTakesTheStackOfItsThrower) {
    TracedError error("failed");
    EXPECT_FALSE(error.StackTrace().empty());
    EXPECT_FALSE(LogMan::GetStacksInfo().empty());
}

// Frames name their functions, not only the binary and an offset.
TEST_F(LogManTest, StackTextsNameTheFunctions) {
    const std::string stack = stack_probe::StackOfANamedFunction();
    EXPECT_NE(stack.find("cove::stack_probe::StackOfANamedFunction"), std::string::npos) << stack;
}

TEST_F(LogManTest, LuaErrorsArePrefixedErrors) {
    LogMan::LuaError("attempt to index a nil value");
    auto errors = console.Messages(ConsoleMessageType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("LUA_Exception : attempt to index a nil value\n", 0), 0u) << errors[0];
}

TEST_F(LogManTest, BannersFrameTheRunAndReleaseKeepsTheBuffer) {
    EXPECT_EQ(WithoutTimes(LogMan::LogRecord()), std::string(LogMan::DEF_NEW_RUN) + "\nINFO <time>\n\r\n");
    LogMan::Release();
    LogMan::Info("after", false);
    EXPECT_EQ(WithoutTimes(Buffer()), std::string(LogMan::DEF_END_RUN) + "\nINFO <time>\n\r\nafter\nINFO <time>\n\r\n");
}

TEST_F(LogManTest, InitCreatesTheLogDirectory) { EXPECT_TRUE(fs::is_directory(LogDir())); }

TEST_F(LogManTest, SavingWritesTheWholeBufferUnderTheTitleAndTime) {
    LogMan::Info("first", false);
    LogMan::ReNameLogFile("log_1001", "20240305");
    const fs::path saved = LogDir() / "log_1001_20240305.txt";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(test::ReadFileBytes(saved), LogMan::LogRecord());

    // The buffer is kept: a second save of the same name holds both entries.
    LogMan::Info("second", false);
    LogMan::ReNameLogFile("log_1001", "20240305");
    const std::string again = test::ReadFileBytes(saved);
    EXPECT_NE(again.find("first"), std::string::npos);
    EXPECT_NE(again.find("second"), std::string::npos);

    LogMan::ReNameLogFile("1.2.3", "20240305");
    EXPECT_TRUE(fs::exists(LogDir() / "1_2_3_20240305.txt"));

    LogMan::ReNameLogFile("", "20240305");
    LogMan::ReNameLogFile("title", "");
    EXPECT_EQ(LogMan::GetLogs()->size(), 2u);
}

// Title and time come from scripts: neither may steer the file out of the
// log directory.
TEST_F(LogManTest, SavingRefusesTitlesAndTimesThatHoldAPathSeparator) {
    LogMan::Info("entry", false);
    const std::pair<const char*, const char*> cases[] = {
        {"log_1", "../../escaped"}, {"log_1", "..\\escaped"}, {"../escaped", "20240305"}, {"sub/log", "20240305"}};
    for (const auto& [title, time] : cases) {
        console.Clear();
        LogMan::ReNameLogFile(title, time);
        EXPECT_EQ(console.Messages(ConsoleMessageType::Error).size(), 1u) << title << " " << time;
    }
    EXPECT_FALSE(LogMan::GetLogs().has_value() && !LogMan::GetLogs()->empty());
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find("escaped"), std::string::npos) << e.path();
}

TEST_F(LogManTest, TimeSearchKeepsThreePartNamesStrictlyBetweenTheBounds) {
    fs::create_directories(LogDir() / "old");
    for (const char* name : {"log_1_20240301.txt", "log_2_20240305.txt", "log_3_20240310.txt", "1_2_3_20240306.txt",
                             "old/log_4_20240307.txt", "notes.txt", "log_5_20240308.bin"})
        test::WriteFileBytes(LogDir() / name, "x");
    auto paths = [&](std::initializer_list<const char*> names) {
        std::vector<std::string> out;
        for (const char* n : names) out.push_back((LogDir() / n).string());
        std::sort(out.begin(), out.end());
        return out;
    };
    auto sorted = [](std::optional<std::vector<std::string>> found) {
        EXPECT_TRUE(found.has_value());
        std::vector<std::string> out = found.value_or(std::vector<std::string>{});
        std::sort(out.begin(), out.end());
        return out;
    };

    EXPECT_EQ(sorted(LogMan::GetLogs("20240301", "20240310")), paths({"log_2_20240305.txt", "old/log_4_20240307.txt"}));
    EXPECT_EQ(sorted(LogMan::GetLogs("20240305", "20240305")), paths({"log_2_20240305.txt"}));
    EXPECT_EQ(sorted(LogMan::GetLogs("20240311", "20240399")), paths({}));
    EXPECT_EQ(sorted(LogMan::GetLogs()), paths({"log_1_20240301.txt", "log_2_20240305.txt", "log_3_20240310.txt",
                                                "1_2_3_20240306.txt", "old/log_4_20240307.txt", "notes.txt"}));
    EXPECT_FALSE(LogMan::GetLogs("", "20240310"));
    EXPECT_FALSE(LogMan::GetLogs("20240301", ""));
    EXPECT_FALSE(LogMan::GetLogs("20240301", std::nullopt));
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(LogManTest, TimeSearchFailsWhenTwoLogsShareATime) {
    test::WriteFileBytes(LogDir() / "a_1_20240305.txt", "x");
    test::WriteFileBytes(LogDir() / "b_2_20240305.txt", "x");
    EXPECT_FALSE(LogMan::GetLogs("20240301", "20240310"));
    EXPECT_EQ(console.Messages(ConsoleMessageType::Error).size(), 1u);
}

TEST_F(LogManTest, ListingWithoutALogDirectoryGivesNone) {
    fs::remove_all(LogDir());
    EXPECT_FALSE(LogMan::GetLogs());
    EXPECT_FALSE(LogMan::GetLogs("20240301", "20240310"));
    EXPECT_TRUE(console.Lines().empty()) << "a missing directory is an answer, not an error";
}

}  // namespace
}  // namespace cove
