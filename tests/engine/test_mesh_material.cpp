/*
 * Tests the data that rendering draws from: mesh channels and their validation, shader lookup,
 * materials with named properties, and per-renderer overrides. Setters that can refuse input
 * return false and leave the old value, and version counters grow on change. A renderer finds its
 * mesh through the filter on the same node, and its material is either the shared one or a merged
 * one when a property block is set. The shader and material registries are reached through static
 * calls, so what one test registers outlives that test unless it is removed.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/texture.h"

namespace cove {
namespace {

TEST(Mesh, KeepsChannelsOnlyWhileTheyMatchTheVertices) {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_TRUE(m.SetColors({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}}));
    EXPECT_TRUE(m.SetUVs({{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_TRUE(m.SetTriangles({0, 1, 2}));
    EXPECT_FALSE(m.SetColors({{1, 2, 3, 4}})) << "one colour for three vertices";
    EXPECT_FALSE(m.SetTriangles({0, 1, 3})) << "index past the last vertex";
    EXPECT_FALSE(m.SetTriangles({0, 1})) << "not whole triangles";
    EXPECT_EQ(m.triangles(), (std::vector<uint32_t>{0, 1, 2})) << "a refused change keeps the old value";
    uint64_t before = m.version();
    // Going from three to four vertices drops colours and UVs, whose counts no longer match, but
    // indices 0 to 2 are still below 4 and stay. With a single vertex, indices 1 and 2 fall out of
    // range and the whole list is emptied.
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    EXPECT_GT(m.version(), before);
    EXPECT_TRUE(m.colors().empty());
    EXPECT_TRUE(m.uv().empty());
    EXPECT_EQ(m.triangles().size(), 3u) << "indices still in range are kept";
    m.SetVertices({{0, 0, 0}});
    EXPECT_TRUE(m.triangles().empty());
}

TEST(Mesh, IndicesAreThirtyTwoBits) {
    Mesh m;
    std::vector<Vec3> vertices(70000);
    m.SetVertices(vertices);
    // Cut to sixteen bits, 65536 would become 0, so reading it back unchanged proves the width.
    EXPECT_TRUE(m.SetTriangles({0, 65536, 69999}));
    EXPECT_EQ(m.triangles()[1], 65536u);
}

TEST(Mesh, ColoursRoundAndClampToEightBits) {
    // 0.5 * 255 is 127.5 and rounds up to 128; 2 clamps to 255.
    EXPECT_EQ(Color32::From({0, 0.5f, 1, 2}), (Color32{0, 128, 255, 255}));
    // 0.999 * 255 is about 254.7, which gives 255 by rounding where truncation would give 254.
    EXPECT_EQ(Color32::From({-1, 63 / 255.0f, 0.999f, 0}), (Color32{0, 63, 255, 0}));
}

TEST(MeshFilter, MakesAMeshOnFirstUseForItsRenderer) {
    Engine engine;
    Node* n = engine.CreateNode("sea");
    auto* renderer = n->AddComponent<MeshRenderer>();
    EXPECT_EQ(renderer->DrawnMesh(), nullptr);
    auto* filter = n->AddComponent<MeshFilter>();
    // sharedMesh only looks and stays null, whereas mesh() creates a mesh on demand, and the
    // renderer then draws that same object.
    EXPECT_EQ(filter->sharedMesh(), nullptr);
    auto mesh = filter->mesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(renderer->DrawnMesh(), mesh);
}

TEST(Shaders, BuiltInsAreFoundByNameAndCannotBeReplaced) {
    for (const char* name : {"UI/Default", "Custom/Blur/BlurEffect", "MyImage/Circle", BuiltinShaders::kSea}) {
        auto s = ShaderRegistry::Find(name);
        ASSERT_TRUE(s) << name;
        EXPECT_TRUE(s->builtIn);
    }
    EXPECT_EQ(ShaderRegistry::Find("Custom/Blur/BlurEffect")->passCount, 3);
    EXPECT_EQ(ShaderRegistry::Find("Missing"), nullptr);
    Shader fake;
    fake.name = "UI/Default";
    EXPECT_FALSE(ShaderRegistry::Register(fake));
}

TEST(Shaders, ProjectShadersRegisterAndClear) {
    Shader own;
    own.name = "Game/Glow";
    // passCount is not set here; registering derives it from the two entries.
    own.passes = {{"void main(){}", "void main(){}"}, {"void main(){}", "void main(){}"}};
    ASSERT_TRUE(ShaderRegistry::Register(own));
    auto found = ShaderRegistry::Find("Game/Glow");
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->builtIn);
    EXPECT_EQ(found->passCount, 2);
    auto material = Material::Create("Game/Glow");
    ASSERT_TRUE(material);
    // Clearing also keeps this shader out of later tests, since the registry is shared by the
    // whole process.
    ShaderRegistry::ClearProjectShaders();
    EXPECT_EQ(ShaderRegistry::Find("Game/Glow"), nullptr);
    EXPECT_EQ(material->shaderName(), "Game/Glow") << "a material keeps its shader";
}

TEST(Material, PropertiesByNameWithFallbacksAndCopies) {
    auto m = Material::Create("MyImage/Circle");
    ASSERT_TRUE(m);
    EXPECT_EQ(Material::Create("Missing"), nullptr);
    // An unset property gives the caller's fallback, and asking for it does not create it.
    EXPECT_EQ(m->GetFloat("_R", -1), -1);
    EXPECT_FALSE(m->HasProperty("_R"));
    uint64_t v = m->version();
    m->SetFloat("_R", 0.25f);
    m->SetInt("_Mode", 2);
    m->SetColor("_SeaColor", {0, 0.45f, 0.63f, 1});
    auto tex = std::make_shared<Texture>("t", 1, 1, std::vector<uint8_t>{1, 2, 3, 4});
    m->SetMainTexture(tex);
    EXPECT_GT(m->version(), v);
    EXPECT_EQ(m->GetFloat("_R"), 0.25f);
    EXPECT_EQ(m->GetFloat("_Mode"), 2.0f) << "an int reads as a float";
    EXPECT_EQ(m->GetColor("_SeaColor"), (Color{0, 0.45f, 0.63f, 1}));
    EXPECT_EQ(m->mainTexture(), tex);
    // The copy has its own property values, so writing _R to it leaves the original at 0.25, but
    // both point to the same texture object.
    auto copy = m->Clone();
    copy->SetFloat("_R", 0.5f);
    EXPECT_EQ(m->GetFloat("_R"), 0.25f);
    EXPECT_EQ(copy->GetInt("_Mode"), 2);
    EXPECT_EQ(copy->mainTexture(), tex);
}

TEST(MaterialRegistry, ShaderNamesGiveOneSharedDefaultAndRegisteredNamesWin) {
    auto a = MaterialRegistry::Find("MyImage/Circle");
    ASSERT_TRUE(a);
    // Repeated lookups by shader name return one instance, so a property set on it is seen by
    // everyone who looks it up.
    EXPECT_EQ(MaterialRegistry::Find("MyImage/Circle"), a);
    EXPECT_EQ(MaterialRegistry::Find("Missing"), nullptr);
    auto own = Material::Create("UI/Default", "Gray");
    MaterialRegistry::Register("Gray", own);
    EXPECT_EQ(MaterialRegistry::Find("Gray"), own);
    // Registering null removes the name again, which also leaves the registry clean for other
    // tests.
    MaterialRegistry::Register("Gray", nullptr);
    EXPECT_EQ(MaterialRegistry::Find("Gray"), nullptr);
}

}  // namespace
}  // namespace cove

namespace cove {
namespace {

TEST(Renderer, PropertyBlocksOverrideTheSharedMaterialForOneRendererOnly) {
    Engine engine;
    auto shared = Material::Create(BuiltinShaders::kSea);
    shared->SetColor("_SeaColor", {0, 0, 1, 1});
    shared->SetFloat("_Speed", 2);
    auto* a = engine.CreateNode("a")->AddComponent<MeshRenderer>();
    auto* b = engine.CreateNode("b")->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    EXPECT_EQ(a->materialForRendering(), shared) << "no block: the material itself";
    MaterialPropertyBlock block;
    block.SetColor("_SeaColor", {1, 0, 0, 1});
    a->SetPropertyBlock(block);
    // With a block set, the renderer draws a separate material that combines the shared properties
    // with the block's. It is reused until something changes, so pointer equality holds on the
    // second call.
    auto drawn = a->materialForRendering();
    EXPECT_NE(drawn, shared);
    EXPECT_EQ(drawn->GetColor("_SeaColor"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(drawn->GetFloat("_Speed"), 2) << "other properties come from the material";
    EXPECT_EQ(a->materialForRendering(), drawn) << "kept while nothing changes";
    EXPECT_EQ(shared->GetColor("_SeaColor"), (Color{0, 0, 1, 1}));
    EXPECT_EQ(b->materialForRendering(), shared);
    shared->SetFloat("_Speed", 3);
    EXPECT_EQ(a->materialForRendering()->GetFloat("_Speed"), 3) << "a change of the material shows through";
    // An empty block counts as no block, so the renderer returns to the shared object itself.
    a->SetPropertyBlock({});
    EXPECT_EQ(a->materialForRendering(), shared);
}

}  // namespace
}  // namespace cove
