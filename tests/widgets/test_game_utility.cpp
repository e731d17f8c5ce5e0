#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/random_source.h"
#include "base/time_stamp.h"
#include "base/utf8.h"
#include "engine/animation.h"
#include "engine/animation_curve.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/scene_2d.h"
#include "engine/skeleton_renderer.h"
#include "engine/slider.h"
#include "engine/toggle.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "engine/vertex_helper.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "render/backend.h"
#include "render/screen_renderer.h"
#include "render/text_layout.h"
#include "startup/game.h"
#include "tests/support/test_support.h"
#include "widgets/game_utility.h"
#include "widgets/sorting_layer_mono.h"
#include "widgets/ui_drag.h"
#include "widgets/ui_root.h"

namespace cove {
namespace {

constexpr double kFrame = 1.0 / 60;

class GameUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        Services::InstallFakes();
        auto app = std::make_shared<FakeAppServices>();
        app->screenWidth = 720;
        app->screenHeight = 1280;
        Services::SetApp(app);
        fakeApp = app.get();
        GameUtility::ClearMaterialCache();
        canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
    }
    void TearDown() override {
        SetFixedUnixTime(std::nullopt);
        GameUtility::ClearMaterialCache();
        Services::Reset();
    }

    // A box of `size` with its pivot at the bottom-left corner, at `at` in
    // the canvas's pixels from its bottom-left corner.
    Node* Box(const char* name, Node* parent, Vec2 at, Vec2 size) {
        Node* n = engine.CreateNode(name, parent);
        auto* rt = n->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = at;
        rt->sizeDelta = size;
        n->AddComponent<Image>();
        return n;
    }

    Engine engine;
    Node* canvas = nullptr;
    FakeAppServices* fakeApp = nullptr;
};

std::shared_ptr<Texture> Pixel(const std::string& name) {
    return std::make_shared<Texture>(name, 1, 1, std::vector<uint8_t>{255, 255, 255, 255});
}

// ---------------------------------------------------------------- materials and orders

TEST_F(GameUtilityTest, TheSameMaterialComesBackAndAMissingShaderGivesNoneAndCachesNothing) {
    auto first = GameUtility::GetMaterial("UI/Default", "x");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, GameUtility::GetMaterial("UI/Default", "x"));
    EXPECT_NE(first, GameUtility::GetMaterial("UI/Default", "y"));
    EXPECT_EQ(first->shaderName(), "UI/Default");

    EXPECT_EQ(GameUtility::GetMaterial("Game/Missing", "x"), nullptr);
    // Once the shader exists, the same call makes a material: the miss was not cached.
    Shader late;
    late.name = "Game/Missing";
    ASSERT_TRUE(ShaderRegistry::Register(late));
    EXPECT_NE(GameUtility::GetMaterial("Game/Missing", "x"), nullptr);
    ShaderRegistry::ClearProjectShaders();
}

TEST_F(GameUtilityTest, TheCacheKeyKeepsShaderAndTextureNameApart) {
    for (const char* name : {"Game/A", "Game/AB"}) {
        Shader s;
        s.name = name;
        ASSERT_TRUE(ShaderRegistry::Register(s));
    }
    auto ab = GameUtility::GetMaterial("Game/AB", "c");
    auto a = GameUtility::GetMaterial("Game/A", "Bc");
    ASSERT_TRUE(ab && a);
    EXPECT_NE(ab, a);
    EXPECT_EQ(ab->shaderName(), "Game/AB");
    EXPECT_EQ(a->shaderName(), "Game/A");
    ShaderRegistry::ClearProjectShaders();
}

TEST_F(GameUtilityTest, SetMaterialCacheKeepsTheFirstMaterialUnderAKey) {
    auto one = Material::Create("UI/Default");
    auto two = Material::Create("UI/Default");
    const std::string key = GameUtility::MaterialKey("Sprites/Default", "atlas");
    GameUtility::SetMaterialCache(key, one);
    GameUtility::SetMaterialCache(key, two);
    EXPECT_EQ(GameUtility::GetMaterial("Sprites/Default", "atlas"), one);
}

TEST_F(GameUtilityTest, SortOrdersOutOfRangeAreLoggedAndClampedNeverWrapped) {
    struct Case {
        int64_t order;
        int held;
        bool logged;
    };
    const Case cases[] = {
        {40000, 32767, true},   {32767, 32767, false}, {-32768, -32768, false},
        {-40000, -32768, true}, {65536, 32767, true},  // wrapping would give 0
        {0, 0, false},
    };
    Node* n = engine.CreateNode("Ship");
    auto* r = n->AddComponent<SpriteRenderer>();
    for (const Case& c : cases) {
        test::ConsoleCapture console;
        GameUtility::SetOrder(r, 3, c.order);
        EXPECT_EQ(r->sortingOrder(), c.held) << c.order;
        EXPECT_EQ(r->sortingLayerID(), 3);
        const std::string line = "###### OrderInLayer Limited !! Ship Num:" + std::to_string(c.order);
        EXPECT_EQ(console.Contains(line), c.logged) << c.order;
    }
    GameUtility::SetOrder(nullptr, 0, 40000);  // null-safe
}

TEST_F(GameUtilityTest, SetOrderScriptGetsOrAddsTheSortingComponent) {
    Node* n = engine.CreateNode("Fx");
    auto* r = n->AddComponent<SpriteRenderer>();
    SortingLayerMono* mono = GameUtility::SetOrderScript(n, EM_MONO_TYPE::SPRITE2D, 2, 0, 12);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(r->sortingOrder(), 12);
    EXPECT_EQ(GameUtility::SetOrderScript(n, EM_MONO_TYPE::SPRITE2D, 2, 0, 20), mono) << "the same component";
    EXPECT_EQ(r->sortingOrder(), 20);
    EXPECT_EQ(GameUtility::SetOrderScript(nullptr, 0, 0, 0, 0), nullptr);
}

TEST_F(GameUtilityTest, SpriteRendererMaterialsAndColoursReachDirectChildrenOnly) {
    Node* parent = engine.CreateNode("Parent");
    Node* child = engine.CreateNode("Child", parent);
    Node* grandchild = engine.CreateNode("Grandchild", child);
    auto* near = child->AddComponent<SpriteRenderer>();
    auto* far = grandchild->AddComponent<SpriteRenderer>();
    GameUtility::SetColorSpriteRendererAll(parent, {1, 0, 0, 0.5f});
    EXPECT_EQ(near->color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(far->color, (Color{1, 1, 1, 1}));

    GameUtility::SetSpriteRendererSMaterialAll(parent, "Cove/VertexColor");
    ASSERT_NE(near->sharedMaterial(), nullptr);
    EXPECT_EQ(near->sharedMaterial()->shaderName(), "Cove/VertexColor");
    EXPECT_EQ(far->sharedMaterial(), nullptr);
    // A renderer already drawn with that shader keeps its own material.
    auto own = Material::Create("Cove/VertexColor");
    near->SetSharedMaterial(own);
    GameUtility::SetSpriteRendererSMaterial(near, "Cove/VertexColor");
    EXPECT_EQ(near->sharedMaterial(), own);
    // An unknown shader changes nothing.
    GameUtility::SetSpriteRendererSMaterial(near, "Game/None");
    EXPECT_EQ(near->sharedMaterial(), own);
}

// ---------------------------------------------------------------- skeletons

struct Skeleton {
    Node* node;
    SkeletonRenderer* skeleton;
    MeshRenderer* drawing;
};

Skeleton MakeSkeleton(Engine& engine, const std::string& name, std::shared_ptr<Texture> atlas) {
    Node* n = engine.CreateNode(name);
    auto* drawing = n->AddComponent<MeshRenderer>();
    auto shared = Material::Create("Sprites/Default", "skeleton-atlas");
    shared->SetMainTexture(std::move(atlas));
    drawing->SetSharedMaterial(shared);
    return {n, n->AddComponent<SkeletonRenderer>(), drawing};
}

TEST_F(GameUtilityTest, SkeletonMaterialSwapDrawsTheNewShaderOverTheSkeletonsOwnAtlas) {
    auto atlas = Pixel("hero");
    Skeleton hero = MakeSkeleton(engine, "Hero", atlas);
    std::shared_ptr<Material> original = hero.drawing->material();
    GameUtility::SetSkeletonMaterial(hero.node, "Cove/VertexColor");
    ASSERT_EQ(hero.skeleton->CustomMaterialOverride.size(), 1u);
    std::shared_ptr<Material> drawn = hero.drawing->materialForRendering();
    EXPECT_EQ(drawn->shaderName(), "Cove/VertexColor");
    EXPECT_EQ(drawn->mainTexture(), atlas);
    EXPECT_EQ(hero.skeleton->CustomMaterialOverride.begin()->first, original);

    // Two atlases that share a name get two materials.
    Skeleton twin = MakeSkeleton(engine, "Twin", Pixel("hero"));
    GameUtility::SetSkeletonMaterial(twin.node, "Cove/VertexColor");
    std::shared_ptr<Material> twinDrawn = twin.drawing->materialForRendering();
    EXPECT_NE(twinDrawn, drawn);
    EXPECT_EQ(twinDrawn->mainTexture(), twin.drawing->material()->mainTexture());
    EXPECT_EQ(drawn->mainTexture(), atlas) << "the first skeleton keeps its atlas";

    // A missing shader, node or skeleton changes nothing.
    GameUtility::SetSkeletonMaterial(hero.node, "Game/None");
    EXPECT_EQ(hero.drawing->materialForRendering(), drawn);
    GameUtility::SetSkeletonMaterial(nullptr, "Cove/VertexColor");
    GameUtility::SetSkeletonMaterial(canvas, "Cove/VertexColor");
}

TEST_F(GameUtilityTest, SkeletonColourAndGreyGoThroughTheDrawingRenderersPropertyBlock) {
    Skeleton hero = MakeSkeleton(engine, "Hero", Pixel("hero"));
    GameUtility::SetSkeletonColor(hero.node, {1, 0.5f, 0, 1}, 0.25f);
    GameUtility::SetSkeletonGray(hero.node, 1, 0.75f);
    const MaterialPropertyBlock& block = hero.drawing->propertyBlock();
    EXPECT_EQ(block.colors.at("_FillColor"), (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(block.ints.at("_GrayMode"), 1);
    EXPECT_FLOAT_EQ(block.floats.at("_FillPhase"), 0.75f);
    // The shared material stays as it was; only this renderer draws tinted.
    EXPECT_FALSE(hero.drawing->material()->HasProperty("_FillColor"));
    EXPECT_EQ(hero.drawing->materialForRendering()->GetInt("_GrayMode"), 1);
}

// ---------------------------------------------------------------- colours, time, random numbers

float HueDegrees(Color c) {
    const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
    if (d <= 0) return 0;
    float h = mx == c.r   ? std::fmod((c.g - c.b) / d, 6.0f)
              : mx == c.g ? (c.b - c.r) / d + 2
                          : (c.r - c.g) / d + 4;
    h *= 60;
    return h < 0 ? h + 360 : h;
}

TEST_F(GameUtilityTest, GeneratedColoursStepTheirHues) {
    struct Case {
        int listNum, offset;
        std::vector<float> hues;
    };
    const Case cases[] = {
        {3, 0, {0, 120, 240}},
        {4, 10, {0, 100, 200, 300}},
        {0, 5, {}},
        {-2, 5, {}},
        {7, 0, {0, 51, 102, 153, 204, 255, 306}},  // 360 / 7 is 51 by integer division
        {2, 200, {0, 20}},                         // (180 + 200) % 360; 380 wraps past a turn
        {1, -10, {0}},
    };
    for (const Case& c : cases) {
        std::vector<Color> colors = GameUtility::GenerateColors(c.listNum, c.offset);
        ASSERT_EQ(colors.size(), c.hues.size()) << c.listNum << " " << c.offset;
        for (size_t i = 0; i < colors.size(); ++i) {
            EXPECT_NEAR(HueDegrees(colors[i]), c.hues[i], 0.05) << c.listNum << " " << c.offset << " #" << i;
            EXPECT_FLOAT_EQ(std::max({colors[i].r, colors[i].g, colors[i].b}), 1) << "value 1";
            EXPECT_FLOAT_EQ(std::min({colors[i].r, colors[i].g, colors[i].b}), 0) << "saturation 1";
            EXPECT_FLOAT_EQ(colors[i].a, 1);
        }
    }
    // Fractions of a turn 0, 0.625, 0.875, 0.375 and 0.5: red, blue, magenta, green, cyan.
    const std::vector<Color> w = GameUtility::GenerateColorsW();
    const std::vector<float> hues = {0, 225, 315, 135, 180};
    ASSERT_EQ(w.size(), hues.size());
    for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(HueDegrees(w[i]), hues[i], 0.05) << i;
}

TEST_F(GameUtilityTest, TheTimeStampOfAFixedClockIsItsUnixTime) {
    SetFixedUnixTime(1609459200);  // 2021-01-01 00:00:00 UTC
    EXPECT_EQ(GameUtility::GetTimeStamp(), 1609459200);
    SetFixedUnixTime(std::nullopt);
    EXPECT_GT(GameUtility::GetTimeStamp(), 1609459200);
}

TEST_F(GameUtilityTest, RandomNumbersAreSeededOnceAndStayInRange) {
    RandomSource::Shared().Seed(7);
    std::vector<int> first;
    for (int i = 0; i < 32; ++i) first.push_back(GameUtility::GetRandomInt(0, 1000));
    // Back to back within one clock tick, the draws still differ.
    EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 20u);
    RandomSource::Shared().Seed(7);
    for (int v : first) EXPECT_EQ(GameUtility::GetRandomInt(0, 1000), v);

    for (int i = 0; i < 200; ++i) {
        int n = GameUtility::GetRandomInt(-3, 4);
        EXPECT_TRUE(n >= -3 && n < 4) << n;
        float f = GameUtility::GetRandomFloat(2.5f, 3.5f);
        EXPECT_TRUE(f >= 2.5f && f <= 3.5f) << f;
    }
    EXPECT_EQ(GameUtility::GetRandomInt(5, 5), 5);
    EXPECT_EQ(GameUtility::GetRandomInt(INT32_MIN, INT32_MAX) < INT32_MAX, true);
}

// ---------------------------------------------------------------- text

TEST_F(GameUtilityTest, SpacesBecomeNoBreakSpaces) {
    EXPECT_EQ(GameUtility::HandleTextContentFormat("a b c"),
              "a\xC2\xA0"
              "b\xC2\xA0"
              "c");
    EXPECT_EQ(GameUtility::HandleTextContentFormat("abc"), "abc");
    EXPECT_EQ(GameUtility::HandleTextContentFormat("登 录"), "登\xC2\xA0录");
}

// A text whose one line is as wide as the first `fit` characters of `content`.
Text* OneLineText(Engine& engine, Node* canvas, const std::string& content, size_t fit) {
    constexpr int kSize = 24;
    render::TextLayout layout;
    std::u32string cps = utf8::ToUtf32(content);
    std::string head;
    for (size_t i = 0; i < fit; ++i) head += utf8::FromCodePoint(cps[i]);
    Node* n = engine.CreateNode("Name", canvas);
    auto* rt = n->AddComponent<RectTransform>();
    rt->sizeDelta = {layout.MeasureWidth(head, kSize) + 0.5f, kSize * 1.4f};
    auto* text = n->AddComponent<Text>();
    text->fontSize = kSize;
    return text;
}

TEST_F(GameUtilityTest, TheEllipsisKeepsWhatFitsLessOneAndAddsTheMark) {
    struct Case {
        std::string content;
        size_t fit;
        std::string expected;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKL", 8, "ABCDEFG\xE2\x80\xA6"},
        {"登录游戏登录游戏登录游戏", 8, "登录游戏登录游\xE2\x80\xA6"},  // counted in code points
        {"ABCD", 4, "ABCD"},                                            // everything fits
    };
    for (const Case& c : cases) {
        Text* text = OneLineText(engine, canvas, c.content, c.fit);
        GameUtility::SetTextWithEllipsis(text, c.content);
        EXPECT_EQ(text->text, c.expected) << c.content;
    }
    // Nothing fits: the content as it is.
    Text* none = OneLineText(engine, canvas, "ABCDEFGHIJKL", 1);
    none->node()->GetComponent<RectTransform>()->sizeDelta = {100, 2};
    GameUtility::SetTextWithEllipsis(none, "ABCDEFGHIJKL");
    EXPECT_EQ(none->text, "ABCDEFGHIJKL");
    GameUtility::SetTextWithEllipsis(nullptr, "x");
}

TEST_F(GameUtilityTest, OutlineShadowAndGradientColours) {
    Node* n = engine.CreateNode("Label", canvas);
    auto* text = n->AddComponent<Text>();
    auto* outline = n->AddComponent<Outline>();
    auto* shadow = n->AddComponent<Shadow>();
    GameUtility::SetOutlineColor(n, {0, 0, 1, 1});
    GameUtility::SetShadowColor(n, {1, 0, 0, 1});
    GameUtility::SetGradientColorT(n, {0.5f, 0, 0, 1});
    GameUtility::SetGradientColorB(n, {0, 0.25f, 0, 1});
    EXPECT_EQ(outline->effectColor, (Color{0, 0, 1, 1}));
    EXPECT_EQ(shadow->effectColor, (Color{1, 0, 0, 1})) << "the shadow, not the outline (a kind of shadow)";
    EXPECT_FLOAT_EQ(text->gradientTop.r, 128 / 255.0f) << "8 bits per channel";
    EXPECT_FLOAT_EQ(text->gradientBottom.g, 64 / 255.0f);
    // Without the effects: nothing.
    GameUtility::SetOutlineColor(canvas, {0, 0, 0, 1});
    GameUtility::SetShadowColor(canvas, {0, 0, 0, 1});
    GameUtility::SetShadowColor(nullptr, {0, 0, 0, 1});
}

// ---------------------------------------------------------------- UI wiring

struct Heard {
    Node* node;
    GameUtility::ListenerValue value;
};

TEST_F(GameUtilityTest, AButtonNoneAndASliderWiresOnlyTheButton) {
    Node* b = Box("Button", canvas, {0, 0}, {10, 10});
    auto* button = b->AddComponent<Button>();
    auto* slider = Box("Slider", canvas, {0, 0}, {10, 10})->AddComponent<Slider>();
    int oldSliderListener = 0;
    slider->onValueChanged.AddListener([&](float) { ++oldSliderListener; });
    std::vector<Heard> heard;
    GameUtility::UIAddListeners({button, nullptr, slider},
                                [&](Node* node, const GameUtility::ListenerValue& v) {
                                    heard.push_back({node, v});
                                });
    button->Click();
    slider->SetValue(0.5f);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].node, b);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(heard[0].value));
    EXPECT_EQ(oldSliderListener, 1) << "the slider was not touched";
}

TEST_F(GameUtilityTest, EachControlReportsItsValueAndLosesItsOldListeners) {
    auto* button = Box("B", canvas, {0, 0}, {10, 10})->AddComponent<Button>();
    auto* toggle = Box("T", canvas, {0, 0}, {10, 10})->AddComponent<Toggle>();
    auto* input = Box("I", canvas, {0, 0}, {10, 10})->AddComponent<InputField>();
    auto* slider = Box("S", canvas, {0, 0}, {10, 10})->AddComponent<Slider>();
    auto* drag = Box("D", canvas, {0, 0}, {10, 10})->AddComponent<UIDrag>();  // a kind of button
    int old = 0;
    button->onClick.AddListener([&] { ++old; });
    toggle->onValueChanged.AddListener([&](bool) { ++old; });
    input->onEndEdit.AddListener([&](const std::string&) { ++old; });
    slider->onValueChanged.AddListener([&](float) { ++old; });
    int dragClicks = 0;
    drag->onClick.AddListener([&] { ++dragClicks; });

    std::vector<Heard> heard;
    GameUtility::UIAddListeners({drag, button, toggle, input, slider},
                                [&](Node* node, const GameUtility::ListenerValue& v) {
                                    heard.push_back({node, v});
                                });
    button->Click();
    toggle->Click();
    input->SetText("ok");
    input->EndEdit();
    slider->SetValue(0.25f);
    drag->Click();
    EXPECT_EQ(old, 0);
    EXPECT_EQ(dragClicks, 1) << "subclasses are skipped";
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].node, button->node());
    EXPECT_EQ(std::get<bool>(heard[1].value), true);
    EXPECT_EQ(std::get<std::string>(heard[2].value), "ok");
    EXPECT_FLOAT_EQ(std::get<float>(heard[3].value), 0.25f);

    // Wiring again replaces, never adds.
    GameUtility::UIAddListeners({button}, [&](Node* node, const GameUtility::ListenerValue& v) {
        heard.push_back({node, v});
    });
    button->Click();
    EXPECT_EQ(heard.size(), 5u);
    GameUtility::UIAddListeners({button}, nullptr);  // no call: nothing changes
    button->Click();
    EXPECT_EQ(heard.size(), 6u);
}

// ---------------------------------------------------------------- nodes

TEST_F(GameUtilityTest, NodeHelpersAreNullSafe) {
    Node* a = engine.CreateNode("A");
    Node* b = engine.CreateNode("B");
    GameUtility::SetActiveAll({a, nullptr, b}, false);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    GameUtility::SetActive(nullptr, true);
    GameUtility::SetRecycleAll({nullptr});
    EXPECT_EQ(GameUtility::GetRectTransformWithOffsetAndAnchor(nullptr, {}, {1, 1, 1}, {}, {}, {}, {}),
              nullptr);
    EXPECT_FALSE(GameUtility::PointInbounds(nullptr, {0, 0}));
    EXPECT_TRUE(GameUtility::InstantiateAllWithPos(nullptr, a, {{1, 2, 3}}).empty());
}

TEST_F(GameUtilityTest, InstantiatePlacesCopiesAndMakesEmptyNodes) {
    Node* prefab = engine.CreateNode("Coin");
    prefab->AddComponent<SpriteRenderer>();
    Node* board = engine.CreateNode("Board");
    std::vector<Node*> made = GameUtility::InstantiateAllWithPos(prefab, board, {{1, 2, 3}, {4}, {5, 6, 7}});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->parent(), board);
    EXPECT_EQ(made[1]->localPosition(), (Vec3{5, 6, 7}));
    EXPECT_NE(made[1]->GetComponent<SpriteRenderer>(), nullptr);
    Node* copy = GameUtility::Instantiate(prefab);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_NE(copy, prefab);
    Node* empty = GameUtility::Instantiate(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->Components().empty() || !empty->GetComponent<SpriteRenderer>());

    GameUtility::AddToManagerTrans(copy);
    ASSERT_NE(copy->parent(), nullptr);
    EXPECT_EQ(copy->parent()->name(), "Managers");
    EXPECT_TRUE(engine.IsKeptAcrossScenes(copy->parent()));
}

TEST_F(GameUtilityTest, OffsetsAndAnchorsPlaceTheRectangleInsideItsParent) {
    Node* parent = Box("Parent", canvas, {0, 0}, {200, 100});
    Node* child = engine.CreateNode("Child", parent);
    RectTransform* rt = GameUtility::GetRectTransformWithOffsetAndAnchor(
        child, {0, 0, 5}, {2, 2, 1}, {10, 20}, {-30, -40}, {0, 0}, {1, 1});
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt, child->GetComponent<RectTransform>());
    EXPECT_FLOAT_EQ(rt->width(), 160);
    EXPECT_FLOAT_EQ(rt->height(), 40);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, -10);  // (10 + -30) / 2 with the pivot in the middle
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, -10);
    EXPECT_FLOAT_EQ(child->localPosition().z, 5);
    EXPECT_EQ(child->localScale(), (Vec3{2, 2, 1}));
}

TEST_F(GameUtilityTest, PointInboundsIncludesItsEdges) {
    Node* n = engine.CreateNode("Cell", canvas);
    auto* rt = n->AddComponent<RectTransform>();
    rt->sizeDelta = {100, 50};
    rt->pivot = {0.25f, 0.5f};
    n->SetLocalPosition({10, 20, 0});
    // x from 10 - 25 to 10 + 75, y from 20 - 25 to 20 + 25.
    const std::pair<Vec2, bool> cases[] = {
        {{-15, -5}, true},     {{85, 45}, true},      {{-15.01f, 0}, false},
        {{85.01f, 20}, false}, {{10, 45.01f}, false}, {{10, 20}, true},
    };
    for (const auto& [p, inside] : cases)
        EXPECT_EQ(GameUtility::PointInbounds(n, p), inside) << p.x << "," << p.y;
}

TEST_F(GameUtilityTest, RotationAboutAnAxis) {
    Vec3 v = GameUtility::RotateVectorWithDegree(90, {1, 0, 0}, {0, 0, 1});
    EXPECT_NEAR(v.x, 0, 1e-5);
    EXPECT_NEAR(v.y, 1, 1e-5);
    EXPECT_NEAR(v.z, 0, 1e-5);
}

// ---------------------------------------------------------------- colliders

TEST_F(GameUtilityTest, BoxCollidersFitTheirRectanglesAndTouchingBoxesIntersect) {
    Node* a = engine.CreateNode("A", canvas);
    auto* rt = a->AddComponent<RectTransform>();
    rt->sizeDelta = {100, 40};
    rt->pivot = {0, 1};
    auto* box = a->AddComponent<BoxCollider>();
    GameUtility::UpdateBoxColliderSize(a);
    EXPECT_EQ(box->size, (Vec3{100, 40, 0}));
    EXPECT_EQ(box->center, (Vec3{50, -20, 0}));

    Node* b = engine.CreateNode("B");
    b->AddComponent<BoxCollider>()->size = {2, 2, 2};
    Node* c = engine.CreateNode("C");
    c->AddComponent<BoxCollider>()->size = {2, 2, 2};
    struct Case {
        Vec3 at;
        bool meets;
    };
    const Case cases[] = {{{2, 0, 0}, true},  // faces touch
                          {{2.01f, 0, 0}, false},
                          {{1, 1, 1}, true},
                          {{0, 0, -2.5f}, false}};
    for (const Case& k : cases) {
        c->SetLocalPosition(k.at);
        EXPECT_EQ(GameUtility::ColliderIntersects(b, c), k.meets) << k.at.x << "," << k.at.y << "," << k.at.z;
        EXPECT_EQ(GameUtility::ColliderIntersects(c, b), k.meets);
    }
    EXPECT_TRUE(GameUtility::ColliderContains(b, {1, 1, 1})) << "edges count";
    EXPECT_FALSE(GameUtility::ColliderContains(b, {1.01f, 0, 0}));
    EXPECT_FALSE(GameUtility::ColliderIntersects(b, canvas)) << "no collider";
    EXPECT_FALSE(GameUtility::ColliderContains(nullptr, {}));
    GameUtility::UpdateBoxColliderSize(b);  // no rectangle: unchanged
    EXPECT_EQ(b->GetComponent<BoxCollider>()->size, (Vec3{2, 2, 2}));
}

// ---------------------------------------------------------------- pointers

TEST_F(GameUtilityTest, PointerTestsFollowTouchZero) {
    Node* panel = Box("Panel", canvas, {100, 100}, {300, 300});
    Node* row = Box("Row", panel, {0, 0}, {300, 100});
    Node* icon = Box("Icon", row, {10, 10}, {50, 50});
    Node* pressed = icon;
    EXPECT_FALSE(GameUtility::GetPointerOverNode(pressed)) << "no touch";
    EXPECT_EQ(pressed, nullptr);
    EXPECT_FALSE(GameUtility::IsPointerOverNode());

    engine.Events().PointerDown(0, {130, 130});
    engine.Step(kFrame);
    EXPECT_TRUE(GameUtility::IsPointerOverNode());
    EXPECT_TRUE(GameUtility::IsPointerDownOverNode()) << "began in this frame";
    ASSERT_TRUE(GameUtility::GetPointerDownOverNode(pressed));
    EXPECT_EQ(pressed, icon);
    EXPECT_TRUE(GameUtility::IsPointInParent("Panel")) << "a grandchild of Panel";
    EXPECT_TRUE(GameUtility::IsPointInParent("Icon"));
    EXPECT_FALSE(GameUtility::IsPointInParent("Canvas2"));

    engine.Step(kFrame);
    EXPECT_FALSE(GameUtility::IsPointerDownOverNode()) << "held, not begun";
    EXPECT_FALSE(GameUtility::GetPointerDownOverNode(pressed));
    EXPECT_TRUE(GameUtility::GetPointerOverNode(pressed));

    engine.Events().PointerUp(0, {130, 130});
    engine.Events().PointerDown(0, {600, 1000});  // off every element
    engine.Step(kFrame);
    EXPECT_FALSE(GameUtility::IsPointerOverNode());
    EXPECT_FALSE(GameUtility::IsPointInParent("Panel"));
}

TEST_F(GameUtilityTest, AGraphicRaycasterSeesOnlyItsOwnCanvas) {
    Node* other = engine.CreateNode("Other");
    other->AddComponent<Canvas>()->sortingOrder = 5;
    other->AddComponent<RectTransform>();
    Node* mine = Box("Mine", canvas, {0, 0}, {100, 100});
    Box("Theirs", other, {0, 0}, {100, 100});
    std::vector<Node*> hits = GameUtility::GraphicRaycaster({50, 50}, canvas);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], mine);
    EXPECT_EQ(GameUtility::GraphicRaycaster({50, 50}, other).size(), 1u);
    EXPECT_TRUE(GameUtility::GraphicRaycaster({50, 50}, nullptr).empty());
}

// ---------------------------------------------------------------- cameras and ray casts

// An orthographic camera 10 units tall over the 720 x 1280 screen: 128 pixels
// a unit, the world origin at the screen's centre.
Camera* MakeCamera(Engine& engine) {
    Node* n = engine.CreateNode("Main Camera");
    n->SetLocalPosition({0, 0, -10});
    auto* cam = n->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    return cam;
}

TEST_F(GameUtilityTest, RayCastsFindTheColliderUnderAScreenPoint) {
    Camera* cam = MakeCamera(engine);
    Node* box = engine.CreateNode("Box");
    box->SetLocalPosition({1, 1, 0});
    box->AddComponent<BoxCollider>();
    Node* flat = engine.CreateNode("Flat");
    flat->SetLocalPosition({-2, -2, 0});
    flat->AddComponent<BoxCollider2D>();

    EXPECT_EQ(GameUtility::RayTouched3D({488, 768}, cam), box);
    // No 3D hit: a 2D cast from the ray's origin straight down.
    EXPECT_EQ(GameUtility::RayTouched3D({104, 640}, cam), flat) << "above the flat collider";
    EXPECT_EQ(GameUtility::RayTouched3D({104, 384}, cam), flat) << "on it";
    EXPECT_EQ(GameUtility::RayTouched3D({600, 200}, cam), nullptr);

    Vec2 at{9, 9};
    EXPECT_EQ(GameUtility::RayTouched2D({104, 384}, cam, &at), flat);
    EXPECT_NEAR(at.x, -2, 1e-3);
    EXPECT_NEAR(at.y, -2, 1e-3);
    EXPECT_EQ(GameUtility::RayTouched2D({104, 640}, cam, &at), nullptr) << "only what lies under the point";
    EXPECT_EQ(at, (Vec2{0, 0}));
    EXPECT_EQ(GameUtility::RayTouched3D({488, 768}, nullptr), nullptr);

    // Over the UI the world is not touched.
    EXPECT_EQ(GameUtility::RayTouchedWithoutUI({488, 768}, cam), box);
    Box("Cover", canvas, {0, 0}, {720, 1280});
    engine.Events().PointerDown(0, {488, 768});
    engine.Step(kFrame);
    EXPECT_EQ(GameUtility::RayTouchedWithoutUI({488, 768}, cam), nullptr);
}

TEST_F(GameUtilityTest, WorldPointsReachTheUiThroughTheCamera) {
    Camera* cam = MakeCamera(engine);
    Node* icon = Box("Icon", canvas, {478, 758}, {20, 20});
    const std::vector<Node*>* hits = GameUtility::RayWorldUI({1, 1, 0}, cam, canvas);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(*hits, (std::vector<Node*>{icon}));
    EXPECT_EQ(GameUtility::RayWorldUI({-3, 3, 0}, cam, canvas), nullptr) << "no hits: none";
    EXPECT_TRUE(hits->empty()) << "the one list, refilled by every call";

    Node* go = engine.CreateNode("Ship");
    go->SetLocalPosition({1, 1, 0});
    Vec3 local = GameUtility::GetScreenPos(go, cam, canvas);
    EXPECT_NEAR(local.x, 128, 1e-2);  // from the canvas's centre
    EXPECT_NEAR(local.y, 128, 1e-2);
    EXPECT_EQ(GameUtility::GetScreenPos(nullptr, cam, canvas), (Vec3{}));
}

// ---------------------------------------------------------------- animation, application

TEST_F(GameUtilityTest, AnimationStatesByName) {
    auto* anim = engine.CreateNode("Hero")->AddComponent<Animation>();
    anim->AddClip("run", 1, true);
    {
        test::ConsoleCapture console;
        GameUtility::ResetAnimation(anim, "jump");
        GameUtility::PlayAnimationState(anim, "fly");
        EXPECT_TRUE(console.Contains("state is null : jump"));
        EXPECT_TRUE(console.Contains("state is null : fly"));
    }
    ASSERT_TRUE(anim->AddTrack("run", "", "localPosition.x", AnimationCurve::Linear(0, 5, 1, 15)));
    GameUtility::PlayAnimationState(anim, "run");
    EXPECT_TRUE(anim->IsPlaying("run"));
    engine.Step(0.3);
    EXPECT_GT(anim->node()->localPosition().x, 5);
    GameUtility::ResetAnimation(anim, "run");
    EXPECT_FALSE(anim->IsPlaying("run"));
    EXPECT_FLOAT_EQ(anim->GetState("run")->time, 0);
    EXPECT_FLOAT_EQ(anim->node()->localPosition().x, 5) << "the first frame applied";
}

TEST_F(GameUtilityTest, QuitAndVibrateReachTheAppServices) {
    GameUtility::Vibrate();
    EXPECT_EQ(fakeApp->vibrations, 1);
    GameUtility::QuitGame();
    EXPECT_TRUE(fakeApp->QuitRequested());
}

// ---------------------------------------------------------------- the blurred backdrop

class BlurredBackdrop : public GameUtilityTest {
protected:
    void SetUp() override {
        GameUtilityTest::SetUp();
        resources = std::make_unique<Resources>(std::filesystem::path(COVE_BASE_PACKAGE_DIR) / "Resources");
        engine.SetBuiltinResources(resources.get());
        engine.CreateNode("Entity");
        Game::Instance()->InitUI();
        root = dynamic_cast<UIRoot*>(Game::Instance()->UIRoot());
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->GetCapture(), nullptr);
        backdrop = engine.CreateNode("Backdrop", canvas);
        backdrop->AddComponent<RectTransform>();
        raw = backdrop->AddComponent<RawImage>();
    }
    void TearDown() override {
        screen.reset();
        GameUtilityTest::TearDown();
    }
    void Draw(int width, int height) {
        render::BuildOptions options;
        options.width = width;
        options.height = height;
        auto backend = std::make_unique<render::NullBackend>();
        nullBackend = backend.get();
        screen = std::make_unique<render::ScreenRenderer>(engine, options, std::move(backend));
    }

    std::unique_ptr<Resources> resources;
    std::unique_ptr<render::ScreenRenderer> screen;
    render::NullBackend* nullBackend = nullptr;
    UIRoot* root = nullptr;
    Node* backdrop = nullptr;
    RawImage* raw = nullptr;
};

TEST_F(BlurredBackdrop, FailuresAreReportedAtOnceAndTheCaptureLater) {
    Draw(1080, 2400);
    std::vector<int> codes;
    auto record = [&](int code) { codes.push_back(code); };
    GameUtility::AddRawImageMaskBlur(nullptr, record);
    GameUtility::AddRawImageMaskBlur(canvas, record);  // no raw image
    EXPECT_EQ(codes, (std::vector<int>{-1, -2}));
    GameUtility::AddRawImageMaskBlur(backdrop, record);
    EXPECT_EQ(codes.size(), 2u) << "the capture comes after a drawn frame";
    EXPECT_TRUE(root->GetCapture()->enabled());
    engine.Step(kFrame);
    EXPECT_EQ(codes, (std::vector<int>{-1, -2, 0}));
    ASSERT_NE(raw->texture, nullptr);
    EXPECT_EQ(raw->texture->width(), 16);
    EXPECT_EQ(raw->texture->height(), 37);
    EXPECT_EQ(raw->texture->name(), "MaskBg");
    EXPECT_FALSE(root->GetCapture()->enabled());

    // The blur ran on the drawn frame: down-sampled, then one round of two passes.
    std::vector<std::string> blits;
    for (const std::string& line : nullBackend->Describe())
        if (line.rfind("Blit", 0) == 0) blits.push_back(line);
    EXPECT_EQ(blits, (std::vector<std::string>{"Blit 0->1 Custom/Blur/BlurEffect pass 0",
                                               "Blit 1->2 Custom/Blur/BlurEffect pass 1",
                                               "Blit 2->3 Custom/Blur/BlurEffect pass 2"}));

    // Without a capture component on the root: -3 at once.
    root->m_Capture = nullptr;
    GameUtility::AddRawImageMaskBlur(backdrop, record);
    EXPECT_EQ(codes.back(), -3);
    GameUtility::AddRawImageMaskBlur(backdrop, nullptr);  // no callback: nothing to report
}

TEST_F(BlurredBackdrop, TwoRequestsBeforeTheCaptureShareOneCapture) {
    Draw(720, 1280);
    UICapture* capture = root->GetCapture();
    std::vector<std::shared_ptr<Texture>> got;
    capture->GetBlurImage([&](std::shared_ptr<Texture> t) { got.push_back(t); });
    capture->GetBlurImage([&](std::shared_ptr<Texture> t) { got.push_back(t); });
    engine.Step(kFrame);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[0]->width(), 720 >> 6);
    EXPECT_EQ(got[0]->GetPixel(0, 0).a, 1) << "opaque";
    engine.Step(kFrame);
    EXPECT_EQ(got.size(), 2u) << "each caller once";
    EXPECT_EQ(screen->framesDrawn(), 1) << "nothing wants frames once the capture is delivered";
}

TEST_F(BlurredBackdrop, ARunThatDrawsNothingAnswersWithNoImage) {
    std::vector<int> codes;
    GameUtility::AddRawImageMaskBlur(backdrop, [&](int code) { codes.push_back(code); });
    EXPECT_EQ(codes, (std::vector<int>{-4}));
    engine.Step(kFrame);
    EXPECT_EQ(codes, (std::vector<int>{-4})) << "once";
    EXPECT_EQ(raw->texture, nullptr);
}

}  // namespace
}  // namespace cove
