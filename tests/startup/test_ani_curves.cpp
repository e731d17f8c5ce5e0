// The shared curves component and the boot component as the first scene
// file declares them.
#include <gtest/gtest.h>

#include "engine/scene_loader.h"
#include "startup/ani_curves.h"
#include "startup/app.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

TEST(AniCurves, GetCurveByIndexCountsFromOne) {
    AniCurves curves;
    EXPECT_EQ(curves.GetCurveByIndex(1), nullptr) << "no curves at all";
    curves.m_Curves = {AnimationCurve::Linear(0, 0, 1, 1), AnimationCurve::Linear(0, 5, 1, 5),
                       AnimationCurve::Linear(0, 9, 1, 0)};
    const int n = static_cast<int>(curves.m_Curves.size());
    EXPECT_EQ(curves.GetCurveByIndex(0), nullptr);
    EXPECT_EQ(curves.GetCurveByIndex(-1), nullptr);
    EXPECT_EQ(curves.GetCurveByIndex(1), &curves.m_Curves[0]);
    EXPECT_EQ(curves.GetCurveByIndex(n), &curves.m_Curves[n - 1]);
    EXPECT_EQ(curves.GetCurveByIndex(n + 1), nullptr);
}

constexpr const char* kFirstScene = R"({ "nodes": [
  { "name": "Static_Curves", "components": [ { "type": "AniCurves", "fields": { "m_Curves": [
      { "keys": [ { "time": 0, "value": 0, "outTangent": 1 }, [1, 1, 1] ] },
      { "keys": [ [0, 2, 0, "Infinity"], { "time": 1, "value": 4 } ] } ] } } ] },
  { "name": "Boot", "components": [ { "type": "App", "fields": {
      "m_KeyRecordFile": { "secret": "record_key" }, "m_UrlID": 2, "m_IsSDK": true,
      "m_ResourcesMode": 2, "m_VtResolution": [1080, 1920], "m_IsSDKRelease": true } } ] } ] })";

class FirstScene : public ::testing::Test {
protected:
    FirstScene() {
        SceneLoader::SetSecretLookup([](std::string_view name) -> std::optional<std::string> {
            if (name == "record_key") return "scene-secret-16b";
            return std::nullopt;
        });
    }
    ~FirstScene() override { SceneLoader::SetSecretLookup(nullptr); }
    test::ConsoleCapture console;
};

TEST_F(FirstScene, DeclaresTheCurvesAndTheBootFields) {
    auto roots = SceneLoader::ParseScene(kFirstScene, "first.scene");
    ASSERT_TRUE(roots) << (console.Messages().empty() ? "" : console.Messages().back());
    auto* curves = (*roots)[0]->GetComponent<AniCurves>();
    ASSERT_NE(curves, nullptr);
    ASSERT_EQ(curves->m_Curves.size(), 2u);
    EXPECT_FLOAT_EQ(curves->GetCurveByIndex(1)->Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(curves->GetCurveByIndex(2)->Evaluate(0.5f), 2) << "a step";

    auto* app = (*roots)[1]->GetComponent<App>();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->m_KeyRecordFile, "scene-secret-16b");
    EXPECT_EQ(app->m_UrlID, 2);
    EXPECT_TRUE(app->m_IsSDK);
    EXPECT_EQ(app->m_ResourcesMode, 2);
    EXPECT_EQ(app->m_VtResolution, (Vec2{1080, 1920}));
    EXPECT_TRUE(app->m_IsSDKRelease);
}

TEST_F(FirstScene, WrittenBackOutItKeepsTheCurvesButNeverTheKey) {
    auto roots = SceneLoader::ParseScene(kFirstScene, "first.scene");
    ASSERT_TRUE(roots);
    std::string boot = SceneLoader::WriteTemplate(*(*roots)[1]);
    EXPECT_EQ(boot.find("scene-secret-16b"), std::string::npos) << boot;

    std::string written = SceneLoader::WriteTemplate(*(*roots)[0]);
    auto copy = SceneLoader::ParseTemplate(written, "copy.prefab");
    ASSERT_NE(copy, nullptr) << written;
    EXPECT_EQ(copy->GetComponent<AniCurves>()->m_Curves, (*roots)[0]->GetComponent<AniCurves>()->m_Curves);
}

TEST_F(FirstScene, MalformedCurvesAreALoadError) {
    for (const char* curves :
         {R"({ "keys": 3 })", R"([ { "keys": [ [1] ] } ])", R"([ { "keys": [ {"time": 1} ] } ])",
          R"([ { "keys": [ [0, 1, "steep"] ] } ])"}) {
        std::string scene = std::string(R"({ "nodes": [ { "name": "C", "components": [ { "type": "AniCurves",
            "fields": { "m_Curves": )") +
                            curves + "} } ] } ] }";
        LoadError error;
        EXPECT_FALSE(SceneLoader::ParseScene(scene, "bad.scene", &error)) << curves;
        EXPECT_NE(error.message.find("curve list"), std::string::npos) << error.ToString();
    }
}

}  // namespace
}  // namespace cove
