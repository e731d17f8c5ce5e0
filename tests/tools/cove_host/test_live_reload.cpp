#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tools/cove_host/download_progress.h"
#include "tools/cove_host/live_reload.h"
#include "tools/cove_host/startup_report.h"

namespace cove {
namespace {

// Commands that name nothing the host may take in are refused before any
// file is touched, each with its reason.
TEST(LiveReload, RefusesCommandsThatNameNoScriptOrTableOfTheHotData) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"reload LuaScripts/a.lua.bytes /tmp/a", "not a reload command"},
        {"update LuaScripts/a.lua.bytes", "not a reload command"},
        {"update ../LuaScripts/a.lua.bytes /tmp/a", "not a content path: ../LuaScripts/a.lua.bytes"},
        {"update /etc/LuaScripts/a.lua.bytes /tmp/a", "not a content path"},
        {"update LuaScripts/../../x.lua.bytes /tmp/a", "not a content path"},
        {"update vcom.bytes /tmp/a", "neither a script nor a table: vcom.bytes"},
        {"update LuaScripts/a.lua /tmp/a", "neither a script nor a table"},
        {"update ui/hello.prefab /tmp/a", "neither a script nor a table"},
    };
    for (const Case& c : cases) {
        test::ConsoleCapture console;
        EXPECT_FALSE(LiveReload::Apply(c.line)) << c.line;
        EXPECT_TRUE(console.Contains(std::string("cove-host: reload failed: ") + c.reason)) << c.line;
    }
}

// A URL's query may carry tokens; the start-up line names the URL without it.
TEST(StartupReport, NamesUrlsWithoutTheirQuery) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {{"http://h:1/a/b.bytes?t=123&token=secret", "http://h:1/a/b.bytes"},
                          {"http://h:1/a#frag", "http://h:1/a"},
                          {"http://h:1/plain", "http://h:1/plain"}};
    for (const Case& c : cases) EXPECT_EQ(WithoutQuery(c.url), c.shown) << c.url;
}

// The progress line follows the update's own lines: the count, then one
// line per file written; other messages make no line.
TEST(DownloadProgress, OneLineRewrittenPerFileAndEndedAfterTheLast) {
    DownloadProgress progress(false);
    struct Step {
        const char* message;
        const char* line;
    };
    const Step steps[] = {
        {"****** Game InitGame\nGame.InitGame(): \nINFO 2027-01-03 09:05:03,223", ""},
        {"****** need update files count : 2", "download 2 files\n"},
        {"****** Write Res : LuaScripts/Main.lua.bytes\nResourceDownloader.Write(): \nINFO 2027",
         "\rdownload [##########          ] 1/2 LuaScripts/Main.lua.bytes"},
        {"****** Write Res : Config/comm/greeting.bytes",
         "\rdownload [####################] 2/2 Config/comm/greeting.bytes"},
    };
    for (const Step& step : steps) {
        std::string line = progress.Feed(step.message);
        if (std::string(step.line).empty()) {
            EXPECT_EQ(line, "") << step.message;
            continue;
        }
        EXPECT_EQ(line.substr(0, std::string(step.line).size()), step.line) << step.message;
        // A file's line is padded to cover a longer earlier name.
        if (step.line[0] == '\r') {
            EXPECT_GE(line.size(), 79u) << step.message;
        }
    }
    EXPECT_EQ(progress.Feed("****** Write Res : extra.bytes").back(), '\n');  // past the count: 3/3, ended
    EXPECT_EQ(progress.Feed("****** need update files count : 0"), "");
}

}  // namespace
}  // namespace cove
