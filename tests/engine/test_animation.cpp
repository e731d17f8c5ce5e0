#include <gtest/gtest.h>

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/scene_loader.h"

namespace cove {
namespace {

TEST(Animation, TemplatesNameTheClipsAndTheFirstOnePlaysAtStart) {
    LoadError error;
    auto root = SceneLoader::ParseTemplate(R"({ "root": { "name": "Hero", "components": [
        { "type": "Animation", "fields": { "clips": ["idle:1.5:loop", "attack:0.5", ":2", "hit"],
                                           "clip": "idle" } } ] } })",
                                           "Hero.prefab", &error);
    ASSERT_TRUE(root) << error.message;
    Engine engine;
    auto* anim = engine.Instantiate(*root)->GetComponent<Animation>();
    ASSERT_TRUE(anim);
    ASSERT_EQ(anim->states.size(), 3u) << "a clip without a name is skipped";
    EXPECT_EQ(anim->states[0].name, "idle");
    EXPECT_FLOAT_EQ(anim->states[0].length, 1.5f);
    EXPECT_TRUE(anim->states[0].loop);
    EXPECT_FALSE(anim->states[1].loop);
    EXPECT_FLOAT_EQ(anim->GetState("hit")->length, 1) << "the length defaults to a second";
    EXPECT_EQ(anim->ClipTexts(), (StringList{"idle:1.5:loop", "attack:0.5", "hit:1"}));
    EXPECT_FALSE(anim->isPlaying()) << "nothing plays before the start";
    engine.Step(0.5);
    EXPECT_TRUE(anim->IsPlaying("idle"));
}

TEST(Animation, PlayingAdvancesLoopsOrStopsAtTheEnd) {
    Engine engine;
    auto* anim = engine.CreateNode("n")->AddComponent<Animation>();
    anim->AddClip("idle", 1, true);
    anim->AddClip("attack", 0.5f);
    EXPECT_FALSE(anim->Play("nope"));
    ASSERT_TRUE(anim->Play("idle"));
    engine.Step(0.1);
    for (int i = 0; i < 4; ++i) engine.Step(0.3);
    EXPECT_NEAR(anim->GetState("idle")->time, 0.3f, 1e-4) << "a loop wraps";
    ASSERT_TRUE(anim->Play("attack"));
    EXPECT_FALSE(anim->IsPlaying("idle")) << "playing one state stops the others";
    anim->GetState("attack")->speed = 2;
    engine.Step(0.2);
    EXPECT_NEAR(anim->GetState("attack")->normalizedTime(), 0.8f, 1e-4);
    engine.Step(0.2);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_FLOAT_EQ(anim->GetState("attack")->time, 0.5f) << "stopped at its length";
    anim->Play("idle");
    anim->Stop("idle");
    EXPECT_FALSE(anim->isPlaying());
}

TEST(Animation, KeyframedTracksMoveNodesBelowTheAnimationAsTheStatePlays) {
    LoadError error;
    // The tracks come before the clips here: either order keeps them.
    auto root = SceneLoader::ParseTemplate(R"({ "root": { "name": "Hero", "components": [
        { "type": "Animation", "fields": {
            "tracks": ["swing|arm|localEulerAngles.z|0:0,0.5:90,1:0", "swing||localPosition.x|0:0,1:10",
                       "swing|arm|colour.r|0:0,1:1", "swing|arm|localScale.y|0:1,oops,1:3"],
            "clips": ["swing:1"], "clip": "swing" } } ],
        "children": [ { "name": "arm" } ] } })",
                                           "Hero.prefab", &error);
    ASSERT_TRUE(root) << error.message;
    Engine engine;
    Node* hero = engine.Instantiate(*root);
    Node* arm = hero->Find("arm");
    auto* anim = hero->GetComponent<Animation>();
    ASSERT_EQ(3u, anim->GetState("swing")->tracks.size()) << "the unknown property is left out";
    EXPECT_FLOAT_EQ(1, anim->GetState("swing")->length) << "the clip text gave the state its length";

    struct Step {
        double dt;
        float angle, x, scaleY;
    };
    const Step steps[] = {
        {0.25, 45, 2.5f, 1.5f},  // the first frame starts the state, then advances it
        {0.25, 90, 5, 2},
        {0.25, 45, 7.5f, 2.5f},
        {0.5, 0, 10, 3},  // past the end: the last pose stays and the state stops
    };
    for (const Step& s : steps) {
        engine.Step(s.dt);
        EXPECT_NEAR(s.angle, arm->localEulerAngles().z, 1e-3f);
        EXPECT_NEAR(s.x, hero->localPosition().x, 1e-4f);
        EXPECT_NEAR(s.scaleY, arm->localScale().y, 1e-4f);
    }
    EXPECT_FALSE(anim->isPlaying());

    AnimationState* swing = anim->GetState("swing");
    swing->time = 0.5f;
    anim->Sample();
    EXPECT_NEAR(10, hero->localPosition().x, 1e-4f) << "Sample writes only playing states";
    anim->SampleState(*swing);
    EXPECT_NEAR(5, hero->localPosition().x, 1e-4f);
    EXPECT_FALSE(anim->AddTrack("nope", "", "localPosition.x", AnimationCurve::Linear(0, 0, 1, 1)));
    EXPECT_FALSE(anim->AddTrack("swing", "", "localPosition.w", AnimationCurve::Linear(0, 0, 1, 1)));
    // A copy keeps the tracks through their texts.
    Node* copy = engine.Instantiate(*hero);
    EXPECT_EQ(anim->TrackTexts(), copy->GetComponent<Animation>()->TrackTexts());
}

}  // namespace
}  // namespace cove
