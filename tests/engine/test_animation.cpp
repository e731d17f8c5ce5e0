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

}  // namespace
}  // namespace cove
