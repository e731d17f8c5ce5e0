// The one-call tweens: action types, ease and loop numbers, kills and group tweens.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_2d.h"
#include "engine/tween.h"
#include "startup/ani_curves.h"
#include "startup/game.h"
#include "tests/support/test_support.h"
#include "widgets/ex_transform.h"

namespace cove {
namespace {

using T = Ex_Transform;

class OneCallTweens : public ::testing::Test {
protected:
    void SetUp() override { Game::Release(); }
    void TearDown() override { Game::Release(); }
    Engine engine;
    test::ConsoleCapture console;
};

TEST_F(OneCallTweens, LocalMoveToWithEase27AndLoopsMinus1IsAnEndlessOutBackYoyo) {
    Node* node = engine.CreateNode("n");
    Node* reference = engine.CreateNode("ref");
    auto tween = T::DOAction(node, 5, 1, 0, -1, 27, true, nullptr, {1, 2, 3});
    ASSERT_TRUE(tween);
    Tweens::LocalMove(reference, {1, 2, 3}, 1)->SetEase(Ease::OutBack)->SetLoops(-1, LoopType::Yoyo);
    float highest = 0, lowestAfterPeak = 10;
    for (int frame = 1; frame <= 40; ++frame) {  // 4 seconds: four legs
        engine.Step(0.1);
        Vec3 p = node->localPosition(), r = reference->localPosition();
        ASSERT_NEAR(r.x, p.x, 1e-5f) << "frame " << frame;
        ASSERT_NEAR(2 * p.x, p.y, 1e-4f) << "one eased progress on every axis";
        ASSERT_NEAR(3 * p.x, p.z, 1e-4f);
        highest = std::max(highest, p.x);
        if (frame > 12) lowestAfterPeak = std::min(lowestAfterPeak, p.x);
    }
    EXPECT_GT(highest, 1.05f) << "out-back overshoots the target";
    EXPECT_LT(lowestAfterPeak, 0.05f) << "the yoyo comes back to the start";
    EXPECT_TRUE(tween->IsActive()) << "endless";
    EXPECT_NEAR(
        EaseValue(Ease::OutBack, 0.3f),
        [&] {
            Node* probe = engine.CreateNode("probe");
            T::DOAction(probe, 5, 1, 0, 1, 27, false, nullptr, {1, 0, 0});
            for (int i = 0; i < 3; ++i) engine.Step(0.1);
            return probe->localPosition().x;
        }(),
        1e-5f);
}

// A 0 -> 1 move over one second with the ease number, read at 0.3 s.
float EasedAt03(Engine& engine, int easeType) {
    Node* n = engine.CreateNode("e");
    T::TweenSetup(T::DOLocalMoveBase(n, {1, 0, 0}, 1, false), 0, 1, easeType, nullptr);
    for (int i = 0; i < 3; ++i) engine.Step(0.1);
    return n->localPosition().x;
}

TEST_F(OneCallTweens, EveryEaseNumberMapsToItsEase) {
    struct Case {
        int number;
        Ease ease;
    };
    const Case cases[] = {
        {1, Ease::Linear},        {2, Ease::InSine},      {3, Ease::OutSine},      {4, Ease::InOutSine},
        {5, Ease::InQuad},        {6, Ease::OutQuad},     {7, Ease::InOutQuad},    {8, Ease::InCubic},
        {9, Ease::OutCubic},      {10, Ease::InOutCubic}, {11, Ease::InQuart},     {12, Ease::OutQuart},
        {13, Ease::InOutQuart},   {14, Ease::InQuint},    {15, Ease::OutQuint},    {16, Ease::InOutQuint},
        {17, Ease::InExpo},       {18, Ease::OutExpo},    {19, Ease::InOutExpo},   {20, Ease::InCirc},
        {21, Ease::OutCirc},      {22, Ease::InOutCirc},  {23, Ease::InElastic},   {24, Ease::OutElastic},
        {25, Ease::InOutElastic}, {26, Ease::InBack},     {27, Ease::OutBack},     {28, Ease::InOutBack},
        {29, Ease::InBounce},     {30, Ease::OutBounce},  {31, Ease::InOutBounce}, {0, Ease::OutQuad},
        {-4, Ease::OutQuad},  // none set: the tween engine's default
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EaseValue(c.ease, 0.3f), EasedAt03(engine, c.number), 1e-5f) << "ease " << c.number;
    EXPECT_TRUE(console.Messages(ConsoleMessageType::Warning).empty());

    EXPECT_EQ(0, EasedAt03(engine, 32)) << "constant zero";
    EXPECT_NEAR(0.3f, EasedAt03(engine, 33), 1e-5f) << "custom curve without a curve: linear";
    EXPECT_TRUE(console.Messages(ConsoleMessageType::Warning).empty());
    for (int number : {34, 500, 999}) {
        console.Clear();
        EXPECT_NEAR(0.3f, EasedAt03(engine, number), 1e-5f) << number;
        EXPECT_EQ(1u, console.Messages(ConsoleMessageType::Warning).size()) << number;
    }
}

TEST_F(OneCallTweens, EaseNumbersFrom1000TakeTheShellsCurves) {
    Node* holder = engine.CreateNode("Static_Curves");
    auto* curves = holder->AddComponent<AniCurves>();
    curves->m_Curves = {AnimationCurve::Linear(0, 0, 1, 2), AnimationCurve::Linear(0, 1, 1, 0)};
    Game::Instance()->MonoCurves = Ref<AniCurves>(curves);
    EXPECT_NEAR(0.6f, EasedAt03(engine, 1000), 1e-5f);
    EXPECT_NEAR(0.7f, EasedAt03(engine, 1001), 1e-5f);
    EXPECT_NEAR(0.3f, EasedAt03(engine, 1002), 1e-5f) << "two curves: 1002 is the curve ease without a curve";
    Game::Instance()->MonoCurves = Ref<AniCurves>();
    EXPECT_NEAR(0.3f, EasedAt03(engine, 1000), 1e-5f) << "no curves at all";
}

TEST_F(OneCallTweens, LoopNumbersAndUnknownLoopKinds) {
    struct Case {
        int loopTimes;
        float at17;  // linear 0 -> 1 over 1 s, read at 1.7 s
        bool warns;
    };
    const Case cases[] = {
        {1, 1, false},      // done after one play
        {2, 0.7f, false},   // second play restarts
        {0, 0.7f, false},   // endless restart
        {-1, 0.3f, false},  // endless back and forth
        {-2, 1.7f, false},  // endless incremental
        {-3, 0.7f, true},   // unknown kind: restart
    };
    for (const Case& c : cases) {
        console.Clear();
        Node* n = engine.CreateNode("l");
        T::TweenSetup(T::DOLocalMoveBase(n, {1, 0, 0}, 1, false), 0, c.loopTimes, 1, nullptr);
        for (int i = 0; i < 17; ++i) engine.Step(0.1);
        EXPECT_NEAR(c.at17, n->localPosition().x, 1e-4f) << "loops " << c.loopTimes;
        EXPECT_EQ(c.warns, !console.Messages(ConsoleMessageType::Warning).empty()) << "loops " << c.loopTimes;
    }
}

TEST_F(OneCallTweens, DelaysCompletionsAndKillsThatDoNotComplete) {
    Node* parent = engine.CreateNode("parent");
    Node* n = engine.CreateNode("n", parent);
    int finished = 0;
    T::DOAction(n, 0, 0.2f, 0.1f, 1, 1, false, [&] { ++finished; }, {0, 0, 0, 2, 0, 0});
    engine.Step(0.1);
    EXPECT_EQ(0, n->localPosition().x) << "still in its delay";
    engine.Step(0.1);
    EXPECT_NEAR(1, n->localPosition().x, 1e-5f);
    T::DOKillAll(parent);
    engine.Step(0.3);
    EXPECT_NEAR(1, n->localPosition().x, 1e-5f) << "killed where it was";
    EXPECT_EQ(0, finished) << "a kill does not complete";

    int first = 0;
    T::DOAction(n, 5, 1, 0, 1, 1, false, [&] { ++first; }, {5, 0, 0});
    T::DOAction(n, 5, 0.1f, 0, 1, 1, true, [&] { ++finished; }, {-1, 0, 0});
    for (int i = 0; i < 3; ++i) engine.Step(0.1);
    EXPECT_NEAR(-1, n->localPosition().x, 1e-5f) << "isKillBefore ended the first move";
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, finished);

    T::DOKillAll(std::vector<Node*>{n, nullptr});  // a list with a hole
}

TEST_F(OneCallTweens, SpriteColoursAndWorldRotations) {
    Node* s = engine.CreateNode("s");
    auto* sr = s->AddComponent<SpriteRenderer>();
    ASSERT_TRUE(T::DOAction(s, 10, 1, 0, 1, 1, false, nullptr, {1, 1, 1, 1, 0, 0.5f, 0, 0}));
    for (int i = 0; i < 5; ++i) engine.Step(0.1);
    EXPECT_NEAR(0.5f, sr->color.r, 1e-5f);
    EXPECT_NEAR(0.75f, sr->color.g, 1e-5f);
    EXPECT_NEAR(0.5f, sr->color.a, 1e-5f);
    T::DOKillSpriteRenderer(s);
    engine.Step(0.2);
    EXPECT_NEAR(0.5f, sr->color.r, 1e-5f) << "killed where it was";

    ASSERT_TRUE(T::DOFadeSpriteRendererTrans(s, 0.2f, 1, 0.1f, true));
    EXPECT_NEAR(0.2f, sr->color.a, 1e-6f) << "from at once";
    engine.Step(0.2);
    EXPECT_EQ((Color{0.5f, 0.75f, 0.5f, 1}), sr->color) << "the colour is kept";
    EXPECT_FALSE(T::DOAction(engine.CreateNode("plain"), 11, 1, 0, 1, 1, false, nullptr, {1, 1, 1, 1}))
        << "no sprite renderer: none";

    Node* turned = engine.CreateNode("turned");
    turned->SetEulerAngles({0, 0, 30});
    Node* child = engine.CreateNode("child", turned);
    ASSERT_TRUE(T::DOAction(child, 3, 0.2f, 0, 1, 1, false, nullptr, {0, 0, 0, 0, 0, 90}));
    EXPECT_NEAR(330, child->localEulerAngles().z, 1e-3f) << "the world start is set at once";
    for (int i = 0; i < 3; ++i) engine.Step(0.1);
    EXPECT_NEAR(90, child->eulerAngles().z, 1e-3f);
    EXPECT_NEAR(60, child->localEulerAngles().z, 1e-3f);
}

TEST_F(OneCallTweens, ShortParameterListsAreRefusedWithAnErrorLine) {
    Node* n = engine.CreateNode("n");
    struct Case {
        int actType;
        std::vector<float> params;
        bool refused;
    };
    const Case cases[] = {
        {0, {1, 2, 3}, true},     {4, {1, 2, 3, 4, 5}, true}, {5, {1, 2}, true},
        {10, {1, 1, 1, 1}, true}, {11, {1, 1, 1}, true},      {5, {}, true},
        {12, {}, false},          {-1, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        console.Clear();
        EXPECT_FALSE(T::DOAction(n, c.actType, 1, 0, 1, 1, false, nullptr, c.params)) << c.actType;
        EXPECT_EQ(c.refused, !console.Messages(ConsoleMessageType::Error).empty()) << c.actType;
    }
    EXPECT_FALSE(T::DOAction(nullptr, 5, 1, 0, 1, 1, false, nullptr, {1, 2, 3})) << "no node";
    console.Clear();
    EXPECT_EQ(nullptr, T::GetParamComByActType(0, n, {1, 2}));
    EXPECT_EQ(1u, console.Messages(ConsoleMessageType::Error).size());
}

TEST_F(OneCallTweens, GroupTweensByParameterType) {
    Node* parent = engine.CreateNode("parent");
    std::vector<Node*> kids;
    for (float x : {-10.f, 0.f, 10.f}) {
        kids.push_back(engine.CreateNode("k", parent));
        kids.back()->SetLocalPosition({x, 0, 0});
    }
    std::vector<int> done(3, 0);
    std::vector<T::Finished> funs;
    for (int i = 0; i < 3; ++i) funs.push_back([&done, i] { ++done[i]; });

    // Type 0: each child from where it stands to (0, 100, 0).
    T::DoActionAll(parent, 0, 0, 1, 1, true, funs, {0, 100, 0}, 1, 0, {});
    for (int i = 0; i < 5; ++i) engine.Step(0.1);
    EXPECT_NEAR(-5, kids[0]->localPosition().x, 1e-4f);
    EXPECT_NEAR(0, kids[1]->localPosition().x, 1e-4f);
    EXPECT_NEAR(5, kids[2]->localPosition().x, 1e-4f);
    for (Node* k : kids) EXPECT_NEAR(50, k->localPosition().y, 1e-4f);
    for (int i = 0; i < 6; ++i) engine.Step(0.1);
    EXPECT_EQ((std::vector<int>{1, 1, 1}), done);
    for (Node* k : kids) EXPECT_EQ((Vec3{0, 100, 0}), k->localPosition());

    // Type 1: each from where it stands to its own target; a missing entry skips the item.
    console.Clear();
    T::DOActionAll(kids, 0, 1, 1, 1, true, {}, {}, 0.1f, 0, {{1, 1, 1}, {2, 2, 2}});
    engine.Step(0.2);
    EXPECT_EQ((Vec3{1, 1, 1}), kids[0]->localPosition());
    EXPECT_EQ((Vec3{2, 2, 2}), kids[1]->localPosition());
    EXPECT_EQ((Vec3{0, 100, 0}), kids[2]->localPosition());
    EXPECT_EQ(1u, console.Messages(ConsoleMessageType::Error).size());

    // Type 2: the lists themselves; type 3: one shared list; other types: nothing.
    T::DoActionAll(parent, 9, 2, 1, 1, true, {}, {}, 0.1f, 0, {{2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    engine.Step(0.2);
    EXPECT_EQ((Vec3{3, 3, 3}), kids[1]->localScale());
    T::DoActionAll(parent, 4, 3, 1, 1, true, {}, {0, 0, 0, 5, 5, 5}, 0.1f, 0, {});
    engine.Step(0.2);
    for (Node* k : kids) EXPECT_EQ((Vec3{5, 5, 5}), k->localScale());
    T::DoActionAll(parent, 4, 4, 1, 1, true, {}, {0, 0, 0, 7, 7, 7}, 0.1f, 0, {});
    engine.Step(0.2);
    EXPECT_EQ((Vec3{5, 5, 5}), kids[0]->localScale());

    const auto* list = T::GetParamComByActType(4, kids[0], {9, 8, 7});
    ASSERT_EQ(list, &T::s_ListFloatTemper) << "the one shared list";
    EXPECT_EQ((T::FloatList{5, 5, 5, 9, 8, 7}), *list);
    EXPECT_EQ((T::FloatList{1, 1, 1, 0, 0, 0}), *T::GetParamComByActType(7, kids[0], {0, 0, 0}));
}

TEST_F(OneCallTweens, SetLocalPositionAllNeedsListsOfOneLengthAndMayKillFirst) {
    Node* a = engine.CreateNode("a");
    Node* b = engine.CreateNode("b");
    T::SetLocalPositionAll({a, b}, {{1, 2, 3}}, 0);
    EXPECT_EQ(Vec3{}, a->localPosition()) << "lengths differ: nothing";
    T::DOLocalMoveBase(b, {50, 0, 0}, 1, false);
    T::SetLocalPositionAll({a, b}, {{1, 2, 3}, {4, 5, 6}}, 1);
    engine.Step(0.5);
    EXPECT_EQ((Vec3{1, 2, 3}), a->localPosition());
    EXPECT_EQ((Vec3{4, 5, 6}), b->localPosition()) << "its tween was killed first";
}

}  // namespace
}  // namespace cove
