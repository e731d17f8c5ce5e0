// SortingLayerMono: which renderers it drives and when it applies its layer and order.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/mesh.h"
#include "engine/particle_system.h"
#include "engine/scene_2d.h"
#include "engine/sorting_layers.h"
#include "tests/support/test_support.h"
#include "widgets/sorting_layer_mono.h"

namespace cove {
namespace {

struct SortingLayerMonoTest : ::testing::Test {
    SortingLayers saved = SortingLayers::Current();
    Engine engine;
    Node* root = nullptr;
    ParticleSystemRenderer* own = nullptr;
    ParticleSystemRenderer* child = nullptr;
    ParticleSystemRenderer* grandchild = nullptr;
    SpriteRenderer* sprite = nullptr;

    void SetUp() override {
        auto layers = SortingLayers::Parse(R"([{"id": 0, "name": "Default", "order": 0},
            {"id": 5, "name": "Effects", "order": 1}, {"id": 9, "name": "Top", "order": 2}])");
        ASSERT_TRUE(layers);
        SortingLayers::SetCurrent(*layers);
        root = engine.CreateNode("fx");
        own = root->AddComponent<ParticleSystemRenderer>();
        sprite = root->AddComponent<SpriteRenderer>();
        Node* c = engine.CreateNode("spark", root);
        child = c->AddComponent<ParticleSystemRenderer>();
        grandchild = engine.CreateNode("smoke", c)->AddComponent<ParticleSystemRenderer>();
        for (Renderer* r : std::initializer_list<Renderer*>{own, sprite, child, grandchild}) {
            r->SetSortingLayerID(9);
            r->SetSortingOrder(1);
        }
    }
    void TearDown() override { SortingLayers::SetCurrent(saved); }
};

TEST_F(SortingLayerMonoTest, SetupPicksRenderersByTypeAndAppliesTheFlaggedValues) {
    struct Case {
        const char* what;
        int type, flag;
        // Expected (layer, order) of own, sprite, child, grandchild.
        std::array<std::pair<int, int>, 4> want;
    };
    const Case cases[] = {
        {"particles below, order only",
         EM_MONO_TYPE::PARTICLE_CHILDREN,
         2,
         {{{9, 30}, {9, 1}, {9, 30}, {9, 30}}}},
        {"particles below, both", EM_MONO_TYPE::PARTICLE_CHILDREN, 3, {{{5, 30}, {9, 1}, {5, 30}, {5, 30}}}},
        {"own particles, layer only", EM_MONO_TYPE::PARTICLE, 1, {{{5, 1}, {9, 1}, {9, 1}, {9, 1}}}},
        {"the sprite", EM_MONO_TYPE::SPRITE2D, 3, {{{9, 1}, {5, 30}, {9, 1}, {9, 1}}}},
        {"the first renderer of any kind", EM_MONO_TYPE::RENDERER, 3, {{{5, 30}, {9, 1}, {9, 1}, {9, 1}}}},
        {"no mesh renderer: skipped", EM_MONO_TYPE::MESH_RENDERER, 3, {{{9, 1}, {9, 1}, {9, 1}, {9, 1}}}},
        {"none", EM_MONO_TYPE::NONE, 3, {{{9, 1}, {9, 1}, {9, 1}, {9, 1}}}},
        {"all applies nothing", EM_MONO_TYPE::ALL, 3, {{{9, 1}, {9, 1}, {9, 1}, {9, 1}}}},
        {"no flags", EM_MONO_TYPE::PARTICLE_CHILDREN, 0, {{{9, 1}, {9, 1}, {9, 1}, {9, 1}}}},
    };
    for (const Case& c : cases) {
        for (Renderer* r : std::initializer_list<Renderer*>{own, sprite, child, grandchild}) {
            r->SetSortingLayerID(9);
            r->SetSortingOrder(1);
        }
        auto* mono = root->AddComponent<SortingLayerMono>();
        mono->Setup(c.type, c.flag, 5, 30);
        std::array<Renderer*, 4> rs{own, sprite, child, grandchild};
        for (size_t i = 0; i < rs.size(); ++i) {
            EXPECT_EQ(c.want[i].first, rs[i]->sortingLayerID()) << c.what << " #" << i;
            EXPECT_EQ(c.want[i].second, rs[i]->sortingOrder()) << c.what << " #" << i;
        }
        engine.DestroyImmediate(mono);
    }
}

TEST_F(SortingLayerMonoTest, SettersStoreAndOnlyThePropertiesRefresh) {
    auto* mono = root->AddComponent<SortingLayerMono>();
    mono->SetMonoType(EM_MONO_TYPE::PARTICLE);
    mono->SetOrderInLayer(7);
    mono->SetSortingLayerID(5);
    EXPECT_TRUE(mono->m_IsUseOrderInLayer && mono->m_IsUseSortingLayer);
    EXPECT_EQ(1, own->sortingOrder());  // stored, not applied
    mono->SetMonoOrderInLayer(8);
    EXPECT_EQ(8, own->sortingOrder());
    EXPECT_EQ(5, own->sortingLayerID());
    mono->SetMonoSortingLayer(0);
    EXPECT_EQ(0, own->sortingLayerID());
}

TEST_F(SortingLayerMonoTest, AnUnknownLayerNameIsLoggedWithTheCurrentIdAndKeepsTheLayer) {
    auto* mono = root->AddComponent<SortingLayerMono>();
    mono->Setup(EM_MONO_TYPE::PARTICLE, 1, 9, 0);
    test::ConsoleCapture console;
    mono->SetSortingLayerByName("Nope");
    EXPECT_TRUE(console.Contains("###### SetMonoSortingLayer: 9"));
    EXPECT_EQ(9, mono->m_MonoSortingLayerID);
    EXPECT_EQ(9, own->sortingLayerID());
    mono->SetSortingLayerByName("Effects");
    EXPECT_EQ(5, own->sortingLayerID());
}

TEST_F(SortingLayerMonoTest, TheLayerIndexAppliesWhenEnabledInsideTheTableOnly) {
    struct Case {
        const char* what;
        int index;
        int wantLayer;
    };
    const Case cases[] = {
        {"first layer", 0, 0},
        {"second layer", 1, 5},
        {"index equal to the layer count does nothing", 3, 9},
        {"none", -1, 9},
    };
    for (const Case& c : cases) {
        own->SetSortingLayerID(9);
        Node* holder = engine.CreateNode("holder", root);
        holder->SetActive(false);
        auto* p = holder->AddComponent<ParticleSystemRenderer>();
        p->SetSortingLayerID(9);
        auto* mono = holder->AddComponent<SortingLayerMono>();
        mono->m_Type = EM_MONO_TYPE::PARTICLE;
        mono->SortingLayerIdx = c.index;
        test::ConsoleCapture console;
        holder->SetActive(true);
        EXPECT_EQ(c.wantLayer, p->sortingLayerID()) << c.what;
        EXPECT_TRUE(console.Messages().empty()) << c.what;
        engine.DestroyImmediate(holder);
    }
}

}  // namespace
}  // namespace cove
