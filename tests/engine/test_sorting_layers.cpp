/*
 * Checks the table of sorting layers and how renderers use it. Parse turns a JSON array into a
 * table ordered by each layer's "order" value, and a layer's rank is its place in that order.
 * Renderers store a layer id and a clamped order within the layer, and templates may name the
 * layer by name or id, looked up in the process-wide current table. A test that replaces this
 * table must put the old one back, which LayersGuard does.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/mesh.h"
#include "engine/scene_2d.h"
#include "engine/scene_loader.h"
#include "engine/sorting_layers.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

// Restores the process's table after a test changes it.
struct LayersGuard {
    // Copied when the guard is created, so the guard has to come before SetCurrent. The destructor
    // also runs when a failed ASSERT leaves the test early.
    SortingLayers saved = SortingLayers::Current();
    ~LayersGuard() { SortingLayers::SetCurrent(saved); }
};

TEST(SortingLayers, ParseOrdersByOrderAndKeepsDefault) {
    std::string error;
    auto layers = SortingLayers::Parse(R"([{"id": 7, "name": "Sea", "order": -1},
        {"id": 0, "name": "Default", "order": 0}, {"id": 3, "name": "Top", "order": 5},
        {"id": 4, "name": "Mid", "order": 2}])",
                                       &error);
    ASSERT_TRUE(layers) << error;
    std::vector<std::string> names;
    for (const SortingLayer& l : layers->layers()) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Sea", "Default", "Mid", "Top"}));
    // Ranks count from 0 in drawing order, whatever the ids are: orders -1, 0, 2, 5 give Sea 0,
    // Default 1, Mid 2, Top 3.
    EXPECT_EQ(layers->RankOf(7), 0);
    EXPECT_EQ(layers->RankOf(3), 3);
    EXPECT_EQ(layers->RankOf(99), layers->RankOf(0)) << "an unknown id draws as Default";
    EXPECT_EQ(layers->IdOf("Mid"), 4);
    EXPECT_EQ(layers->IdOf("Nope"), std::nullopt);
    EXPECT_EQ(layers->NameOf(99), "Default");
    EXPECT_TRUE(layers->IsValid(7));
    EXPECT_FALSE(layers->IsValid(99));
}

TEST(SortingLayers, DefaultIsAddedWhenAFileLeavesItOut) {
    auto layers = SortingLayers::Parse(R"([{"id": 2, "name": "Back", "order": -3}, {"id": 5, "name": "Front", "order": 3}])");
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->layers().size(), 3u);
    // The added Default has order 0 and is sorted in with the rest, so it lands between -3 and 3
    // and not at an end of the list.
    EXPECT_EQ(layers->layers()[1], (SortingLayer{0, "Default", 0}));
    EXPECT_TRUE(SortingLayers().IsValid(0)) << "an empty table still has Default";
}

TEST(SortingLayers, RefusesFilesThatCannotBeATable) {
    struct Case {
        const char* json;
        const char* fault;
    };
    // Each entry has one fault, paired with a piece of the message it must cause. Ids and names
    // both have to be unique, and id 0 is reserved for the Default layer.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {R"({"id": 0})", "must hold an array"},
        {R"([{"name": "A"}])", "\"id\" must be an integer"},
        {R"([{"id": 1, "name": ""}])", "\"name\" must be a non-empty string"},
        {R"([{"id": 1, "name": "A", "order": "x"}])", "\"order\" must be an integer"},
        {R"([{"id": 1, "name": "A"}, {"id": 1, "name": "B"}])", "duplicate id 1"},
        {R"([{"id": 1, "name": "A"}, {"id": 2, "name": "A"}])", "duplicate name A"},
        {R"([{"id": 0, "name": "Ground"}])", "id 0 belongs to \"Default\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(SortingLayers::Parse(c.json, &error)) << c.json;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.json << " -> " << error;
    }
}

TEST(Renderer, SortingOrderIsClampedToSixteenBitsNotWrapped) {
    struct Case {
        int64_t in;
        int out;
    };
    // Wrapping to 16 bits would turn 32768 into -32768 and 65537 into 1, jumping to a wrong place
    // in the order. Clamping keeps large values at the front and small ones at the back.
    const Case cases[] = {{0, 0},          {-5, -5},       {32767, 32767},        {32768, 32767},
                          {65537, 32767},  {-32768, -32768}, {-32769, -32768}, {INT64_MAX, 32767},
                          {INT64_MIN, -32768}};
    Engine engine;
    auto* sr = engine.CreateNode("s")->AddComponent<SpriteRenderer>();
    for (const Case& c : cases) {
        sr->SetSortingOrder(c.in);
        EXPECT_EQ(sr->sortingOrder(), c.out) << c.in;
    }
}

TEST(Renderer, TemplatesSetLayerByNameOrIdAndRefuseUnknownNames) {
    LayersGuard guard;
    // The table must be in place before the template is parsed, since "Sea" is unknown without it.
    // It is dereferenced unchecked, so this JSON has to stay valid.
    SortingLayers::SetCurrent(*SortingLayers::Parse(R"([{"id": 9, "name": "Sea", "order": -1}])"));
    LoadError error;
    auto root = SceneLoader::ParseTemplate(R"({ "root": { "name": "Water", "components": [
        { "type": "MeshRenderer", "fields": { "sortingLayerName": "Sea", "sortingOrder": 70000, "material": "Cove/Sea" } },
        { "type": "MeshFilter" } ],
        "children": [ { "name": "Sprite", "components": [ { "type": "SpriteRenderer", "fields": { "sortingLayerID": 9 } } ] } ] } })",
                                           "Water.prefab", &error);
    ASSERT_TRUE(root) << error.message;
    Engine engine;
    Node* water = engine.Instantiate(*root);
    auto* mr = water->GetComponent<MeshRenderer>();
    ASSERT_TRUE(mr);
    EXPECT_EQ(mr->sortingLayerID(), 9);
    EXPECT_EQ(mr->sortingLayerName(), "Sea");
    // 70000 from the template is clamped in the same way as a value set in code.
    EXPECT_EQ(mr->sortingOrder(), 32767);
    ASSERT_TRUE(mr->material());
    EXPECT_EQ(mr->material()->shaderName(), "Cove/Sea");
    EXPECT_EQ(water->GetComponent<Renderer>(), mr) << "a mesh renderer is a renderer";
    EXPECT_EQ(water->FindChild("Sprite")->GetComponent<SpriteRenderer>()->sortingLayerName(), "Sea");

    test::ConsoleCapture console;
    // An unknown layer name fails the whole template. The reason is both returned through error,
    // whose item names the field, and logged.
    EXPECT_FALSE(SceneLoader::ParseTemplate(R"({ "root": { "name": "X", "components": [
        { "type": "SpriteRenderer", "fields": { "sortingLayerName": "Nowhere" } } ] } })",
                                            "X.prefab", &error));
    EXPECT_NE(error.item.find("field sortingLayerName"), std::string::npos) << error.ToString();
    EXPECT_TRUE(console.Contains("field sortingLayerName")) << "the refusal is logged";
}

TEST(Renderer, MaterialFallsBackFromSetToNamedToTheKindsDefault) {
    Engine engine;
    Node* n = engine.CreateNode("n");
    auto* sr = n->AddComponent<SpriteRenderer>();
    auto* mr = n->AddComponent<MeshRenderer>();
    // With nothing set, each kind of renderer has its own default shader.
    EXPECT_EQ(sr->material()->shaderName(), BuiltinShaders::kSprite);
    EXPECT_EQ(mr->material()->shaderName(), BuiltinShaders::kVertexColor);
    // A name that matches nothing is no error; the renderer draws with its default.
    sr->SetMaterialName("no such material");
    EXPECT_EQ(sr->material()->shaderName(), BuiltinShaders::kSprite);
    sr->SetMaterialName(BuiltinShaders::kCircle);
    EXPECT_EQ(sr->material()->shaderName(), BuiltinShaders::kCircle);
    auto own = Material::Create(BuiltinShaders::kBlur);
    // A material set directly wins over the name, which still says kCircle here.
    sr->SetSharedMaterial(own);
    EXPECT_EQ(sr->material(), own);
}

}  // namespace
}  // namespace cove
