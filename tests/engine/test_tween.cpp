#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    EXPECT_FLOAT_EQ(EaseValue(Ease::InQuint, 0.5f), 1.0f / 32);
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutQuint, 0.5f), 1 - 1.0f / 32);
    EXPECT_NEAR(EaseValue(Ease::InCirc, 0.6f), 0.2f, 1e-6);
    EXPECT_NEAR(EaseValue(Ease::OutCirc, 0.4f), 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(EaseValue(Ease::InOutCirc, 0.5f), 0.5f);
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

TEST_F(TweenRun, AFarOrInvalidTargetAngleDoesNotHangTheFrame) {
    node->SetLocalEulerAngles({0, 0, 350});
    Tweens::LocalRotate(node, {0, 0, 1e30f}, 0.2);
    Tweens::LocalRotate(engine.CreateNode("m"), {0, 0, std::numeric_limits<float>::quiet_NaN()}, 0.2);
    engine.Step(0.1);
    engine.Step(0.1);
    Tweens::LocalRotate(node, {0, 0, 730}, 0.2)->SetEase(Ease::Linear);
    node->SetLocalEulerAngles({0, 0, 0});
    engine.Step(0.1);
    EXPECT_NEAR(node->localEulerAngles().z, 5, 1e-3) << "730 is 10 past two turns: the short way from 0";
}

TEST_F(TweenRun, TimesThatAreNoTimesAreNone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -1.0}) {
        node->SetLocalPosition({0, 0, 0});
        auto t = Tweens::LocalMove(node, {10, 0, 0}, bad)->SetDelay(bad);
        EXPECT_EQ(t->Duration(), 0);
        engine.Step(0.1);
        EXPECT_EQ(node->localPosition().x, 10) << bad;
        auto s = Tweens::Sequence()->AppendInterval(bad)->Insert(bad, Tweens::Scale(node, {2, 2, 2}, 0.1));
        EXPECT_NEAR(s->Duration(), 0.1, 1e-9) << bad;
    }
    // A tiny loop over a long time counts more loops than an int holds.
    Tweens::LocalMove(node, {1, 0, 0}, 1e-12)->SetLoops(-1, LoopType::Incremental)->SetEase(Ease::Linear);
    engine.Step(0.1);
    EXPECT_TRUE(std::isfinite(node->localPosition().x));
}

TEST_F(TweenRun, WorldRotationsTurnThroughTheParent) {
    Node* parent = engine.CreateNode("parent");
    parent->SetLocalEulerAngles({0, 0, 90});
    node->SetParent(parent, false);
    Tweens::Rotate(node, {0, 0, 180}, 0.2)->SetEase(Ease::Linear);
    engine.Step(0.1);
    EXPECT_NEAR(node->eulerAngles().z, 135, 1e-3);
    EXPECT_NEAR(node->localEulerAngles().z, 45, 1e-3);
    engine.Step(0.1);
    EXPECT_NEAR(node->eulerAngles().z, 180, 1e-3);
}

TEST_F(TweenRun, AnchoredPositionsMoveLikeTransforms) {
    auto* rect = node->AddComponent<RectTransform>();
    rect->anchoredPosition = {0, -100};
    Tweens::AnchorPos(rect, {40, 0}, 0.2)->SetEase(Ease::Linear);
    engine.Step(0.1);
    EXPECT_NEAR(rect->anchoredPosition.x, 20, 1e-4);
    EXPECT_NEAR(rect->anchoredPosition.y, -50, 1e-4);
    engine.Step(0.1);
    EXPECT_EQ(rect->anchoredPosition, (Vec2{40, 0}));
}

TEST_F(TweenRun, KillByTargetStopsOnlyThatTargetsTweensWhereTheyAre) {
    Node* other = engine.CreateNode("other");
    int completions = 0;
    Tweens::LocalMove(node, {10, 0, 0}, 0.4)->SetEase(Ease::Linear)->OnComplete([&] { ++completions; });
    Tweens::Scale(node, {3, 3, 3}, 0.4)->SetEase(Ease::Linear);
    auto untouched = Tweens::LocalMove(other, {10, 0, 0}, 0.2)->SetEase(Ease::Linear);
    engine.Step(0.1);
    EXPECT_EQ(Tweens::Kill(node), 2);
    engine.Step(0.1);
    EXPECT_NEAR(node->localPosition().x, 2.5f, 1e-4) << "stopped where it was";
    EXPECT_NEAR(node->localScale().x, 1.5f, 1e-4);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(other->localPosition().x, 10) << "another target's tween runs on";
    EXPECT_EQ(Tweens::Kill(node), 0) << "ended tweens are not killed twice";

    Tweens::LocalMove(node, {-5, 0, 0}, 1)->OnComplete([&] { ++completions; });
    EXPECT_EQ(Tweens::Kill(node, true), 1);
    EXPECT_EQ(node->localPosition().x, -5) << "a completing kill jumps to the end";
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Tweens::Kill(nullptr), 0);
}

// A sequence of two moves of one node with a fade joined to the first, a
// pause and a callback between them.
class SequenceRun : public TweenRun {
protected:
    std::shared_ptr<Sequence> Build() {
        image = node->AddComponent<Image>();
        auto s = Tweens::Sequence();
        s->Append(Tweens::LocalMove(node, {10, 0, 0}, 0.2)->SetEase(Ease::Linear)->OnComplete([this] {
             ++firstDone;
         }))
            ->Join(Tweens::Fade(image, 0, 0.2)->SetEase(Ease::Linear))
            ->AppendInterval(0.1)
            ->AppendCallback([this] { ++callbacks; })
            ->Append(Tweens::LocalMove(node, {0, 0, 0}, 0.2)->SetEase(Ease::Linear));
        s->OnComplete([this] { ++sequenceDone; });
        return s;
    }
    Image* image = nullptr;
    int firstDone = 0, callbacks = 0, sequenceDone = 0;
};

TEST_F(SequenceRun, PlaysItsItemsOnOneTimeline) {
    auto s = Build();
    EXPECT_NEAR(s->Duration(), 0.5, 1e-9);
    EXPECT_EQ(s->ItemCount(), 4u);
    engine.Step(0.1);
    EXPECT_NEAR(image->color.a, 0.5f, 1e-4) << "the joined fade runs beside the first move";
    ExpectNear(Xs(4), {10, 10, 5, 0});
    EXPECT_EQ(image->color.a, 0);
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(sequenceDone, 1);
    EXPECT_FALSE(s->IsActive());
    ExpectNear(Xs(2), {0, 0});
    EXPECT_EQ(engine.Tasks().Count(), 0u) << "items do not run on their own";
}

TEST_F(SequenceRun, LoopsRestartingOrBackAndForth) {
    struct Case {
        LoopType type;
        std::vector<float> xs;
        int callbacks;
    };
    const Case cases[] = {{LoopType::Restart, {5, 10, 10, 5, 0, 5, 10, 10, 5, 0}, 2},
                          {LoopType::Yoyo, {5, 10, 10, 5, 0, 5, 10, 10, 5, 0}, 1}};
    for (const Case& c : cases) {
        node->SetLocalPosition({0, 0, 0});
        callbacks = 0;
        auto s = Build();
        s->SetLoops(2, c.type);
        ExpectNear(Xs(10), c.xs);
        EXPECT_EQ(callbacks, c.callbacks) << "callbacks run going forward";
        engine.Step(0.1);  // ten steps of 0.1 s add up to a hair under 1 s
        EXPECT_FALSE(s->IsActive());
        engine.DestroyImmediate(image);
    }
}

TEST_F(SequenceRun, KilledItAndItsItemsStop) {
    auto s = Build();
    engine.Step(0.1);
    s->Kill();
    ExpectNear(Xs(3), {5, 5, 5});
    EXPECT_EQ(sequenceDone, 0);

    auto again = Build();
    again->Kill(true);
    EXPECT_EQ(node->localPosition().x, 0);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(sequenceDone, 1);
}

TEST_F(TweenRun, ATweenJoinsOneSequenceOnce) {
    auto move = Tweens::LocalMove(node, {10, 0, 0}, 0.2);
    auto s = Tweens::Sequence();
    s->Append(move)->Append(move);
    Tweens::Sequence()->Append(move);
    s->Append(s);
    EXPECT_EQ(s->ItemCount(), 1u);
    EXPECT_NEAR(s->Duration(), 0.2, 1e-9);
}

}  // namespace
}  // namespace cove
