#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/scene_loader.h"
#include "tests/engine/probe.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using test::Holder;

const char* kScreen = R"({ "root": {
  "name": "Screen", "layer": 5, "position": [1, 2, 3], "rotation": [0, 0, 90], "scale": [2, 2, 2],
  "components": [ { "type": "Holder", "id": "screen",
    "fields": { "flag": true, "count": -7, "small": 200, "ratio": 0.5, "precise": 0.125, "text": "hi",
                "size": [3, 4], "offset": {"x": 1, "y": 2, "z": 3}, "tint": [1, 0, 0], "area": [0, 0, 10, 20],
                "ids": [1, 2, 3], "names": ["a", "b"],
                "target": { "path": "Screen/Panel/Input" }, "peer": { "ref": "input" } } } ],
  "children": [ { "name": "Panel", "active": false, "children": [
      { "name": "Input", "id": "input", "components": [ { "type": "Holder", "fields": { "peer": { "ref": "screen" } } } ] } ] } ] } })";

TEST(SceneLoader, BuildsATemplateWithFieldValuesAndInternalReferences) {
    auto root = SceneLoader::ParseTemplate(kScreen, "UI_Screen.prefab");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(root->localPosition(), (Vec3{1, 2, 3}));
    EXPECT_EQ(root->localScale(), (Vec3{2, 2, 2}));
    Holder* h = root->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->count, -7);
    EXPECT_EQ(h->small, 200);
    EXPECT_FLOAT_EQ(h->ratio, 0.5f);
    EXPECT_EQ(h->text, "hi");
    EXPECT_EQ(h->size, (Vec2{3, 4}));
    EXPECT_EQ(h->offset, (Vec3{1, 2, 3}));
    EXPECT_EQ(h->tint, (Color{1, 0, 0, 1}));
    EXPECT_EQ(h->area, (Rect{0, 0, 10, 20}));
    EXPECT_EQ(h->ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(h->names, (std::vector<std::string>{"a", "b"}));

    Node* input = root->Find("Panel/Input");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(h->target.Get(), input);
    EXPECT_EQ(h->peer.Get(), input->GetComponent<Holder>())
        << "a node id resolves to its component of the field's type";
    EXPECT_EQ(input->GetComponent<Holder>()->peer.Get(), h);
    EXPECT_FALSE(root->Find("Panel")->activeSelf());
}

TEST(SceneLoader, CopiesOfATreeReferToTheirOwnParts) {
    Engine engine;
    auto source = SceneLoader::ParseTemplate(kScreen, "UI_Screen.prefab");
    ASSERT_NE(source, nullptr);
    Node* outside = engine.CreateNode("Outside");
    source->GetComponent<Holder>()->target = outside;  // points out of the tree

    Node* a = engine.Instantiate(*source);
    Node* b = engine.Instantiate(*a);
    for (Node* copy : {a, b}) {
        Holder* h = copy->GetComponent<Holder>();
        Holder* inner = copy->Find("Panel/Input")->GetComponent<Holder>();
        EXPECT_EQ(h->peer.Get(), inner);
        EXPECT_EQ(inner->peer.Get(), h);
        EXPECT_EQ(h->target.Get(), outside) << "references out of the tree keep their target";
        EXPECT_EQ(h->names, (std::vector<std::string>{"a", "b"}));
        EXPECT_FALSE(copy->Find("Panel")->activeSelf());
        EXPECT_EQ(copy->layer(), 5);
    }
    EXPECT_NE(a->GetComponent<Holder>(), b->GetComponent<Holder>());
}

TEST(SceneLoader, WrittenTreesReadBackTheSame) {
    auto source = SceneLoader::ParseTemplate(kScreen, "UI_Screen.prefab");
    ASSERT_NE(source, nullptr);
    std::string json = SceneLoader::WriteTemplate(*source);
    auto again = SceneLoader::ParseTemplate(json, "written");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SceneLoader::WriteTemplate(*again), json);
    Holder* h = again->GetComponent<Holder>();
    EXPECT_EQ(h->peer.Get(), again->Find("Panel/Input")->GetComponent<Holder>());
}

// Values JSON cannot hold (an infinity or NaN set at run time) are written as
// the nearest number a file holds, so a written tree always reads back; a
// number beyond a float's range is refused on reading rather than loaded as
// an infinity.
TEST(SceneLoader, NumbersOutOfAFloatsRangeNeitherLoadNorBreakTheOutput) {
    auto source = SceneLoader::ParseTemplate(kScreen, "UI_Screen.prefab");
    ASSERT_NE(source, nullptr);
    source->SetLocalPosition({std::numeric_limits<float>::infinity(), std::nanf(""), -1e38f});
    source->GetComponent<Holder>()->ratio = -std::numeric_limits<float>::infinity();
    const std::string json = SceneLoader::WriteTemplate(*source);
    auto again = SceneLoader::ParseTemplate(json, "written");
    ASSERT_NE(again, nullptr) << json;
    EXPECT_EQ(again->localPosition().x, std::numeric_limits<float>::max());
    EXPECT_EQ(again->localPosition().y, 0.0f);
    EXPECT_EQ(again->GetComponent<Holder>()->ratio, -std::numeric_limits<float>::max());

    for (
        const char* tooLarge :
        {R"({ "root": { "name": "A", "position": [1e39, 0, 0] } })",
         R"({ "root": { "name": "A", "components": [ { "type": "Holder", "fields": { "ratio": -1e39 } } ] } })"}) {
        test::ConsoleCapture console;
        EXPECT_EQ(SceneLoader::ParseTemplate(tooLarge, "big.prefab"), nullptr) << tooLarge;
    }
}

struct BadCase {
    const char* name;
    const char* json;
    const char* expected;  // the whole error line
};

class SceneLoaderErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(SceneLoaderErrors, NameTheFileAndTheItemAndBuildNothing) {
    const BadCase& c = GetParam();
    test::ConsoleCapture console;
    Engine engine;
    Node* existing = engine.CreateNode("Existing");
    LoadError error;
    auto roots = SceneLoader::ParseScene(c.json, "Scenes/Main.scene", &error);
    EXPECT_FALSE(roots.has_value());
    EXPECT_EQ(error.ToString(), c.expected);
    EXPECT_EQ(console.Messages(ConsoleMessageType::Error), (std::vector<std::string>{c.expected}));
    ASSERT_EQ(engine.Roots().size(), 1u);
    EXPECT_EQ(engine.Roots()[0].get(), existing);
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, SceneLoaderErrors,
    ::testing::Values(
        BadCase{"malformed", "{ \"nodes\": [\n  { \"name\": \"A\", } ] }",
                "Scenes/Main.scene: line 2, column 18: malformed JSON: Missing a name for object member."},
        BadCase{"notAScene", R"([1, 2])", "Scenes/Main.scene: the file must hold a JSON object"},
        BadCase{"noName", R"({ "nodes": [ { "children": [] } ] })",
                "Scenes/Main.scene: node: a node needs a \"name\" string"},
        BadCase{
            "unknownType",
            R"({ "nodes": [ { "name": "A", "children": [ { "name": "B", "components": [ { "type": "Nope" } ] } ] } ] })",
            "Scenes/Main.scene: A/B: component Nope: unknown component type"},
        BadCase{
            "unknownField",
            R"({ "nodes": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "nope": 1 } } ] } ] })",
            "Scenes/Main.scene: A: component Holder: field nope: unknown field"},
        BadCase{
            "wrongKind",
            R"({ "nodes": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "count": "x" } } ] } ] })",
            "Scenes/Main.scene: A: component Holder: field count: expected a int"},
        BadCase{
            "outOfRange",
            R"({ "nodes": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "small": 300 } } ] } ] })",
            "Scenes/Main.scene: A: component Holder: field small: the value does not fit the field"},
        BadCase{
            "fraction",
            R"({ "nodes": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "count": 1.5 } } ] } ] })",
            "Scenes/Main.scene: A: component Holder: field count: the value does not fit the field"},
        BadCase{
            "missingRef",
            R"({ "nodes": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "peer": { "ref": "gone" } } } ] } ] })",
            "Scenes/Main.scene: A: component Holder: field peer: missing reference: no node or component has "
            "id \"gone\""},
        BadCase{
            "missingPath",
            R"({ "nodes": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "target": { "path": "A/B" } } } ] } ] })",
            "Scenes/Main.scene: A: component Holder: field target: missing reference: no node at path "
            "\"A/B\""},
        BadCase{
            "refWithoutComponent",
            R"({ "nodes": [ { "name": "A", "id": "a", "components": [ { "type": "Probe" }, { "type": "Holder", "id": "h" } ] }, { "name": "B", "components": [ { "type": "Holder", "fields": { "peer": { "ref": "a" } } } ] }, { "name": "C", "id": "c" }, { "name": "D", "components": [ { "type": "Holder", "fields": { "peer": { "ref": "c" } } } ] } ] })",
            "Scenes/Main.scene: D: component Holder: field peer: missing reference: node 'C' has no Holder"},
        BadCase{"duplicateId", R"({ "nodes": [ { "name": "A", "id": "x" }, { "name": "B", "id": "x" } ] })",
                "Scenes/Main.scene: B: duplicate id \"x\""},
        BadCase{"unknownMember", R"({ "nodes": [ { "name": "A", "colour": 1 } ] })",
                "Scenes/Main.scene: A: unknown member \"colour\""},
        BadCase{"badTransform", R"({ "nodes": [ { "name": "A", "position": [1, 2] } ] })",
                "Scenes/Main.scene: A: \"position\" must be three numbers"},
        BadCase{
            "unsetSecret",
            R"({ "nodes": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "text": { "secret": "cove_test_unset_secret" } } } ] } ] })",
            "Scenes/Main.scene: A: component Holder: field text: secret \"cove_test_unset_secret\" is not "
            "set"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneLoader, SecretFieldValuesComeFromTheSecretSourceAndAreNeverPrinted) {
    test::ConsoleCapture console;
    SceneLoader::SetSecretLookup([](std::string_view name) -> std::optional<std::string> {
        if (name == "record_key") return "0123456789abcdef";
        return std::nullopt;
    });
    auto roots = SceneLoader::ParseScene(
        R"({ "nodes": [ { "name": "App", "components": [ { "type": "Holder", "fields": { "text": { "secret": "record_key" } } } ] } ] })",
        "Main.scene");
    SceneLoader::SetSecretLookup(nullptr);
    ASSERT_TRUE(roots.has_value());
    EXPECT_EQ((*roots)[0]->GetComponent<Holder>()->text, "0123456789abcdef");
    EXPECT_FALSE(console.Contains("0123456789abcdef"));
}

TEST(SceneChange, KeepsMarkedRootsAndReplacesTheRest) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "Second.scene",
                         R"({ "nodes": [ { "name": "Fresh", "components": [ { "type": "Probe" } ] } ] })");
    test::WriteFileBytes(dir / "Broken.scene",
                         R"({ "nodes": [ { "name": "X", "components": [ { "type": "Nope" } ] } ] })");
    Engine engine;
    Node* kept = engine.CreateNode("Managers");
    Node* child = engine.CreateNode("AssetManager", kept);
    Node* keptViaChild = engine.CreateNode("Entity");
    Node* inner = engine.CreateNode("UIRoot", keptViaChild);
    engine.KeepAcrossScenes(kept);
    engine.KeepAcrossScenes(inner);  // keeps its root
    Ref<Node> dropped(engine.CreateNode("Level"));

    ASSERT_TRUE(SceneLoader::LoadSceneInto(engine, (dir / "Second.scene").string()));
    EXPECT_EQ(engine.SceneName(), "Second");
    EXPECT_FALSE(dropped.Alive());
    EXPECT_EQ(engine.FindNode("Managers/AssetManager"), child);
    EXPECT_EQ(engine.FindNode("Entity/UIRoot"), inner);
    ASSERT_NE(engine.FindNode("Fresh"), nullptr);
    EXPECT_TRUE(engine.FindNode("Fresh")->GetComponent<test::Probe>()->Awoken());

    test::ConsoleCapture console;
    engine.RequestSceneChange("Broken",
                              [&] { return SceneLoader::LoadSceneFile((dir / "Broken.scene").string()); });
    EXPECT_EQ(engine.SceneName(), "Second") << "a failed load leaves the scene as it was";
    EXPECT_NE(engine.FindNode("Fresh"), nullptr);
    EXPECT_TRUE(console.Contains("Broken.scene: X: component Nope: unknown component type"));
}

std::string NestedArrays(size_t depth) {
    return R"({ "nodes": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "text": )" +
           std::string(depth, '[') + std::string(depth, ']') + " } } ] } ] }";
}

std::string NestedChildren(size_t depth) {
    std::string text = R"({ "nodes": [ )";
    for (size_t i = 0; i < depth; ++i) text += R"({ "name": "n", "children": [ )";
    for (size_t i = 0; i < depth; ++i) text += "] }";
    return text + " ] }";
}

TEST(SceneLoader, RefusesDeepNestingWithAClearErrorInsteadOfExhaustingTheStack) {
    const std::string expected =
        "Scenes/Main.scene: the data nests deeper than " + std::to_string(SceneLoader::MAX_DEPTH) + " levels";
    for (const std::string& json : {NestedArrays(200000), NestedChildren(100000), NestedChildren(256)}) {
        test::ConsoleCapture console;
        LoadError error;
        EXPECT_FALSE(SceneLoader::ParseScene(json, "Scenes/Main.scene", &error).has_value());
        EXPECT_EQ(error.ToString(), expected);
        EXPECT_EQ(console.Messages(ConsoleMessageType::Error), (std::vector<std::string>{expected}));
    }
    // A file just inside the limit builds: 1 (file) + 1 ("nodes") + 2 per level.
    Engine engine;
    auto roots = SceneLoader::ParseScene(NestedChildren(255), "Scenes/Main.scene");
    ASSERT_TRUE(roots.has_value());
    const Node* deepest = roots->front().get();
    size_t levels = 1;
    while (deepest->ChildCount() > 0) deepest = deepest->Child(0), ++levels;
    EXPECT_EQ(levels, 255u);
}

}  // namespace
}  // namespace cove
