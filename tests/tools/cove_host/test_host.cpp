#include <gtest/gtest.h>

#include "platform/services.h"
#include "tests/engine/probe.h"
#include "tests/support/test_support.h"
#include "tools/cove_host/host.h"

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
COVE_REGISTER_COMPONENT(QuitOnFrame) {
    type.Field("frame", &QuitOnFrame::frame).Field("code", &QuitOnFrame::code);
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

}  // namespace
}  // namespace cove
