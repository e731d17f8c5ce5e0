#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace cove {
namespace {

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 0), 0) << e;
        EXPECT_NEAR(EaseValue(static_cast<Ease>(e), 1), 1, 1e-6) << e;
    }
    EXPECT_FLOAT_EQ(EaseValue(Ease::Linear, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(EaseValue(Ease::InOutQuad, 0.5f), 0.5f);
    EXPECT_LT(EaseValue(Ease::InQuad, 0.5f), 0.5f);
    EXPECT_GT(EaseValue(Ease::OutQuad, 0.5f), 0.5f);
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0) << "back overshoots below the start";
}

class TweenRun : public ::testing::Test {
protected:
    // Steps frames of 0.1 s and returns the node's local x after each.
    std::vector<float> Xs(int frames) {
        std::vector<float> xs;
        for (int i = 0; i < frames; ++i) {
            engine.Step(0.1);
            xs.push_back(node->localPosition().x);
        }
        return xs;
    }
    static void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "frame " << i + 1;
    }

    Engine engine;
    Node* node = engine.CreateNode("n");
};

TEST_F(TweenRun, MovesFromTheCurrentValueAfterItsDelayAndCompletesOnce) {
    int completions = 0;
    Tweens::LocalMove(node, {10, 0, 0}, 0.4)->SetEase(Ease::Linear)->SetDelay(0.2)->OnComplete([&] {
        ++completions;
    });
    EXPECT_EQ(node->localPosition().x, 0) << "nothing moves in the creating call";
    ExpectNear(Xs(8), {0, 0, 2.5f, 5, 7.5f, 10, 10, 10});
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenRun, LoopsRestartYoyoOrIncrement) {
    struct Case {
        LoopType type;
        std::vector<float> xs;
    };
    const Case cases[] = {{LoopType::Restart, {5, 0, 5, 10, 10}},
                          {LoopType::Yoyo, {5, 10, 5, 0, 0}},
                          {LoopType::Incremental, {5, 10, 15, 20, 20}}};
    for (const Case& c : cases) {
        node->SetLocalPosition({0, 0, 0});
        auto t = Tweens::LocalMove(node, {10, 0, 0}, 0.2)->SetEase(Ease::Linear)->SetLoops(2, c.type);
        ExpectNear(Xs(5), c.xs);
        EXPECT_FALSE(t->IsActive());
    }
}

TEST_F(TweenRun, EndsQuietlyWithItsTargetAndCanBeKilled) {
    int completions = 0;
    auto t = Tweens::LocalMove(node, {10, 0, 0}, 1)->OnComplete([&] { ++completions; });
    engine.Step(0.1);
    engine.DestroyImmediate(node);
    engine.Step(0.1);
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(engine.Tasks().Count(), 0u);

    Node* other = engine.CreateNode("other");
    auto k = Tweens::Scale(other, {2, 2, 2}, 1)->OnComplete([&] { ++completions; });
    engine.Step(0.1);
    k->Kill(true);
    EXPECT_EQ(other->localScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(completions, 1);
    k->Kill(true);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenRun, FadesGraphicsAndGroupsAndCanIgnoreTheTimeScale) {
    auto* image = node->AddComponent<Image>();
    auto* group = node->AddComponent<CanvasGroup>();
    engine.SetTimeScale(0);
    Tweens::Fade(image, 0, 0.2)->SetEase(Ease::Linear)->SetIgnoreTimeScale(true);
    Tweens::Fade(group, 0, 0.2)->SetEase(Ease::Linear);
    engine.Step(0.1);
    EXPECT_NEAR(image->color.a, 0.5f, 1e-5);
    EXPECT_EQ(group->alpha, 1) << "scaled time stands still";
    Tweens::Color(image, {0, 1, 0, 1}, 0.1)->SetEase(Ease::Linear)->SetIgnoreTimeScale(true);
    engine.Step(0.1);
    EXPECT_EQ(image->color, (Color{0, 1, 0, 1}));
}

TEST_F(TweenRun, RotationsTakeTheShortWay) {
    node->SetLocalEulerAngles({0, 0, 350});
    Tweens::LocalRotate(node, {0, 0, 10}, 0.2)->SetEase(Ease::Linear);
    engine.Step(0.1);
    EXPECT_NEAR(node->localEulerAngles().z, 0, 1e-3);
}

}  // namespace
}  // namespace cove
