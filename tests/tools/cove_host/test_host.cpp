#include <gtest/gtest.h>

#include <csignal>

#include <atomic>

#include "core/log_man.h"
#include "core/thread_worker.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "render/gl_context.h"
#include "tests/engine/probe.h"
#include "tests/support/test_support.h"
#include "tools/cove_host/host.h"
#include "tools/cove_host/pause_signals.h"

namespace cove {
namespace {

// Quits through the app services on a chosen frame, as the game's quit button does.
class QuitOnFrame : public Component {
    COVE_COMPONENT(QuitOnFrame)
public:
    int frame = 1;
    int code = 0;

protected:
    void Update() override {
        if (node()->engine()->Time().frameCount == frame) Services::App().Quit(code);
    }
};
COVE_REGISTER_PROGRAM_COMPONENT(QuitOnFrame) {
    type.Field("frame", &QuitOnFrame::frame).Field("code", &QuitOnFrame::code);
}

// Queues a background job on the frame the game quits, as a save at quit does.
std::atomic<int> jobsRun{0};
class SaveOnQuit : public Component {
    COVE_COMPONENT(SaveOnQuit)

protected:
    void OnApplicationQuit() override {
        ThreadWorker::Instance().AddJob(ThreadJob([](ThreadJob&) { ++jobsRun; }));
    }
};
COVE_REGISTER_PROGRAM_COMPONENT(SaveOnQuit) {}

// Sends a stop signal on frame 2, asks for a pause and a resume by call on
// frames 5 and 7, and records what the components are told.
std::vector<std::string> pauseLog;
class PauseProbe : public Component {
    COVE_COMPONENT(PauseProbe)

protected:
    void Update() override {
        switch (node()->engine()->Time().frameCount) {
            case 2: std::raise(SIGTSTP); break;
            case 5: HostPauseWatch::Request(true); break;
            case 7: HostPauseWatch::Request(false); break;
            case 9: Services::App().Quit(0); break;
            default: break;
        }
    }
    void OnApplicationPause(bool paused) override {
        pauseLog.push_back((paused ? "pause@" : "resume@") + std::to_string(node()->engine()->Time().frameCount));
    }
};
COVE_REGISTER_PROGRAM_COMPONENT(PauseProbe) {}

// Quits with `code` when `button` is clicked.
class QuitOnClick : public Component {
    COVE_COMPONENT(QuitOnClick)
public:
    Ref<Button> button;
    int code = 0;

protected:
    void Start() override {
        if (Button* b = button.Get()) b->onClick.AddListener([this] { Services::App().Quit(code); });
    }
};
COVE_REGISTER_PROGRAM_COMPONENT(QuitOnClick) {
    type.Field("button", &QuitOnClick::button).Field("code", &QuitOnClick::code);
}

class HostRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFileBytes(dir / "package/build_settings.json",
                             R"({ "first_scene": "Scenes/Main.scene" })");
        test::WriteFileBytes(dir / "package/Scenes/Main.scene",
                             R"({ "nodes": [ { "name": "App", "components": [
                                  { "type": "QuitOnFrame", "fields": { "frame": 4, "code": 3 } } ] } ] })");
    }
    void TearDown() override { Services::Reset(); }

    HostOptions Options() const {
        HostOptions o;
        o.appHome = dir.str() + "/home";
        o.packagePath = dir.str() + "/package";
        o.fast = true;
        return o;
    }

    test::ConsoleCapture console;
    test::TempDir dir;
};

TEST_F(HostRun, RunsTheFirstSceneUntilTheGameQuits) {
    EXPECT_EQ(Host(Options()).Run(), 3);
    EXPECT_TRUE(console.Contains("****** cove-host: stopped after 4 frames, exit code 3"));
}

TEST_F(HostRun, StopsAtTheFrameLimit) {
    HostOptions o = Options();
    o.frameLimit = 2;
    EXPECT_EQ(Host(o).Run(), 0);
    EXPECT_TRUE(console.Contains("stopped after 2 frames, exit code 0"));
}

TEST_F(HostRun, FailsClearlyWithoutAFirstSceneOrWithABadOne) {
    test::WriteFileBytes(dir / "package/build_settings.json", "{}");
    EXPECT_EQ(Host(Options()).Run(), kHostSetupFailed);
    EXPECT_TRUE(console.Contains("cove-host: the build settings name no \"first_scene\""));

    test::WriteFileBytes(dir / "package/Bad.scene",
                         R"({ "nodes": [ { "name": "App", "components": [ { "type": "Nope" } ] } ] })");
    HostOptions o = Options();
    o.scene = dir.str() + "/package/Bad.scene";
    EXPECT_EQ(Host(o).Run(), kHostSetupFailed);
    EXPECT_TRUE(console.Contains("Bad.scene: App: component Nope: unknown component type"));
}

// An app home's secrets file that its group or others may read is refused,
// as cove-pack refuses one: its keys are no longer secret.
TEST_F(HostRun, RefusesASecretsFileOthersMayReadOrWrite) {
    namespace fs = std::filesystem;
    struct Case {
        fs::perms mode;
        int code;
    };
    const Case cases[] = {{fs::perms::owner_read | fs::perms::owner_write, 3},
                          {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, kHostSetupFailed},
                          {fs::perms::owner_read | fs::perms::others_read, kHostSetupFailed},
                          {fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write, kHostSetupFailed}};
    for (const Case& c : cases) {
        test::WriteFileBytes(dir / "home/secrets.json", R"({"record_key": "0123456789abcdef0123456789abcdef"})");
        fs::permissions(dir / "home/secrets.json", c.mode);
        console.Clear();
        EXPECT_EQ(Host(Options()).Run(), c.code) << static_cast<int>(c.mode);
        EXPECT_EQ(c.code == kHostSetupFailed, console.Contains("may be read or written by others"))
            << static_cast<int>(c.mode);
    }
}

TEST_F(HostRun, StartsTheLoggerAndTheWorkerAndWritesASaveAskedForAtQuitBeforeItReturns) {
    test::WriteFileBytes(dir / "package/Scenes/Main.scene",
                         R"({ "nodes": [ { "name": "App", "components": [ { "type": "SaveOnQuit" },
                              { "type": "QuitOnFrame", "fields": { "frame": 2, "code": 0 } } ] } ] })");
    for (int run = 1; run <= 2; ++run) {
        jobsRun = 0;
        EXPECT_EQ(Host(Options()).Run(), 0);
        EXPECT_EQ(jobsRun, 1) << "run " << run;
        EXPECT_TRUE(LogMan::GetLogs().has_value()) << "the log writer is installed";
        EXPECT_TRUE(console.Contains(std::string(LogMan::DEF_NEW_RUN)));
    }
}

TEST_F(HostRun, TurnsStopAndContinueSignalsAndCallsIntoPauseAndResume) {
    test::WriteFileBytes(dir / "package/Scenes/Main.scene",
                         R"({ "nodes": [ { "name": "App", "components": [ { "type": "PauseProbe" } ] } ] })");
    HostPauseWatch::InstallSignalHandlers();
    // The process would stop here; the test continues it at once instead.
    HostPauseWatch::SetStopAction([] {
        pauseLog.push_back("stopped");
        std::raise(SIGCONT);
    });
    pauseLog.clear();
    EXPECT_EQ(Host(Options()).Run(), 0);
    HostPauseWatch::SetStopAction(nullptr);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    EXPECT_EQ(pauseLog, (std::vector<std::string>{"pause@2", "stopped", "resume@2", "pause@5", "resume@7"}));
}

TEST_F(HostRun, PlaysAPointerReplaySoAHeadlessRunClicksAButton) {
    test::WriteFileBytes(dir / "package/Scenes/Main.scene", R"({ "nodes": [
        { "name": "Canvas", "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
          "children": [ { "name": "btn_quit", "id": "quit", "components": [
              { "type": "RectTransform", "fields": { "anchoredPosition": [0, -300], "sizeDelta": [200, 80] } },
              { "type": "Image" }, { "type": "Button" } ] } ] },
        { "name": "App", "components": [
              { "type": "QuitOnClick", "fields": { "button": { "ref": "quit" }, "code": 7 } } ] } ] })");
    test::WriteFileBytes(dir / "press.replay", "2 click 540 960   # beside the button\n3 click Canvas/btn_quit\n");
    HostOptions o = Options();
    o.replay = (dir / "press.replay").string();
    EXPECT_EQ(Host(o).Run(), 7);
    EXPECT_TRUE(console.Contains("****** pointer replay: click Canvas/btn_quit at (540, 660)"));
    EXPECT_TRUE(console.Contains("stopped after 3 frames, exit code 7"));

    test::WriteFileBytes(dir / "press.replay", "3 click\n");
    EXPECT_EQ(Host(o).Run(), kHostSetupFailed);
    EXPECT_TRUE(console.Contains("cove-host: " + o.replay + ":1: no position or node after 'click'"));
}

TEST(HostOptions, ScreenSizesAreWidthByHeight) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    const Case cases[] = {{"1080x1920", true, 1080, 1920}, {"540X960", true, 540, 960}, {"1x1", true, 1, 1},
                          {"x1920", false, 0, 0},        {"1080x", false, 0, 0},       {"1080*1920", false, 0, 0},
                          {"0x100", false, 0, 0},        {"-5x100", false, 0, 0},      {"99999x1", false, 0, 0},
                          {"16385x10", false, 0, 0},     {"", false, 0, 0}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(ParseSize(c.text, w, h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.text;
        }
    }
}

TEST_F(HostRun, DumpsTheUiTreeInScreenPixelsFromTheTopLeftAndOpensNoGraphics) {
    test::WriteFileBytes(dir / "package/Scenes/Main.scene", R"({ "nodes": [
        { "name": "Canvas", "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
          "children": [ { "name": "Login", "components": [ { "type": "RectTransform", "fields": {
                "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "anchoredPosition": [10, -20], "sizeDelta": [200, 50] } } ],
              "children": [ { "name": "btn_login", "active": false, "components": [ { "type": "RectTransform", "fields": {
                  "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                  { "type": "Text", "fields": { "text": "登录" } } ] } ] } ] },
        { "name": "App", "components": [ { "type": "QuitOnFrame", "fields": { "frame": 2, "code": 0 } } ] } ] })");
    HostOptions o = Options();
    o.screenWidth = 540;
    o.screenHeight = 960;
    o.dumpUi = (dir / "ui.json").string();
    EXPECT_EQ(Host(o).Run(), 0);
    std::string dump = test::ReadFileBytes(dir / "ui.json");
    EXPECT_NE(dump.find(R"({"path":"Canvas/Login","active":true,"rect":[10.0,20.0,200.0,50.0]})"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find(R"({"path":"Canvas/Login/btn_login","active":false,"rect":[10.0,20.0,200.0,50.0],"text":"登录"})"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("\"App\""), std::string::npos) << "nodes outside a canvas have no rectangle";
    EXPECT_FALSE(render::GlContext::Opened()) << "a run that asks for no frame opens no graphics context";
}

}  // namespace
}  // namespace cove
