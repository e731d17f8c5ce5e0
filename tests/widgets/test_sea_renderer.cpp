/*
 * Checks the sea's grid of 100-unit cells, its fading alpha and the material it is drawn with.
 * BuildGrid works out plain arrays from the current size fields; Build goes further and fills
 * seaMesh and the renderer's material, returning false for sizes it refuses. The first test lets
 * an engine step build the default sea, while the others set the fields and call one of the two
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "tests/support/test_support.h"
#include "widgets/sea_renderer.h"

namespace cove {
namespace {

TEST(SeaRenderer, TheDefaultSeaIsA30By15GridCentredOnTheNode) {
    Engine engine;
    Node* node = engine.CreateNode("sea");
    auto* sea = node->AddComponent<SeaRenderer>();
    engine.Step(0.016);
    ASSERT_TRUE(sea->seaMesh);
    const Mesh& mesh = *sea->seaMesh;
    EXPECT_EQ("seaMesh", mesh.name());
    EXPECT_EQ(sea->seaMesh, node->GetComponent<MeshFilter>()->sharedMesh());
    // Cells do not share corners: 30 * 15 = 450 cells with 4 vertices and 6 indices each give 1800
    // and 2700.
    ASSERT_EQ(1800u, mesh.vertexCount());
    ASSERT_EQ(2700u, mesh.triangles().size());
    ASSERT_EQ(1800u, mesh.colors().size());

    auto [minX, maxX] = std::minmax_element(mesh.vertices().begin(), mesh.vertices().end(),
                                            [](Vec3 a, Vec3 b) { return a.x < b.x; });
    auto [minY, maxY] = std::minmax_element(mesh.vertices().begin(), mesh.vertices().end(),
                                            [](Vec3 a, Vec3 b) { return a.y < b.y; });
    // Half of 30 * 100 and half of 15 * 100, so the node is in the middle.
    EXPECT_EQ(-1500, minX->x);
    EXPECT_EQ(1500, maxX->x);
    EXPECT_EQ(-750, minY->y);
    EXPECT_EQ(750, maxY->y);
    // Corners go lower left, lower right, upper right, upper left, and both triangles start at the
    // lower left. Changing the corner order means changing these indices too.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 1, 0, 3, 2}),
              std::vector<uint32_t>(mesh.triangles().begin(), mesh.triangles().begin() + 6));
    EXPECT_EQ((Vec3{-1500, -750, 0}), mesh.vertices()[0]);
    EXPECT_EQ((Vec3{-1400, -650, 0}), mesh.vertices()[2]);
    EXPECT_EQ((Vec3{-1500, -650, 0}), mesh.vertices()[4]) << "cells run up a column first";

    for (Color32 c : mesh.colors()) {
        EXPECT_EQ(137, c.r);
        EXPECT_EQ(63, c.g);
        EXPECT_EQ(128, c.b);
    }
    auto [lowA, highA] = std::minmax_element(mesh.colors().begin(), mesh.colors().end(),
                                             [](Color32 a, Color32 b) { return a.a < b.a; });
    // The expected byte goes through the same Color32 conversion as the mesh, so the test does not
    // depend on how 0.55 is rounded.
    EXPECT_EQ(Color32::From({0, 0, 0, 0.55f}).a, lowA->a);
    EXPECT_EQ(255, highA->a);

    // The mesh stores colours as bytes; the grid still has them as floats, which allows the finer
    // comparison.
    auto grid = sea->BuildGrid();
    ASSERT_TRUE(grid);
    // Alpha loses 0.03 for each row below the top edge: 1 - 15 * 0.03 = 0.55 at the bottom and 1 -
    // 14 * 0.03 = 0.58 one row up. Cell 14 is the top of the first column, as columns are filled
    // first.
    EXPECT_NEAR(0.55f, grid->colors[0].a, 1e-6f) << "bottom edge";
    EXPECT_NEAR(0.58f, grid->colors[3].a, 1e-6f) << "the upper corners of the bottom row";
    EXPECT_NEAR(1.0f, grid->colors[14 * 4 + 2].a, 1e-6f) << "top edge";

    auto material = node->GetComponent<MeshRenderer>()->material();
    ASSERT_TRUE(material);
    EXPECT_EQ(BuiltinShaders::kSea, material->shaderName());
    EXPECT_EQ(sea->seaColor, material->GetColor("_SeaColor", {}));
}

TEST(SeaRenderer, ThreeByOneCellsSpanMinus150To150) {
    Engine engine;
    auto* sea = engine.CreateNode("sea")->AddComponent<SeaRenderer>();
    sea->seaWidth = 3;
    sea->seaHeight = 1;
    auto grid = sea->BuildGrid();
    ASSERT_TRUE(grid);
    ASSERT_EQ(12u, grid->vertices.size());
    // Three cells are 300 wide, so the left edges start at -150 and go up by 100.
    const float lefts[] = {-150, -50, 50};
    for (int cell = 0; cell < 3; ++cell) {
        EXPECT_EQ(lefts[cell], grid->vertices[cell * 4].x);
        EXPECT_EQ(lefts[cell] + 100, grid->vertices[cell * 4 + 1].x);
        EXPECT_EQ(-50, grid->vertices[cell * 4].y);
        EXPECT_EQ(50, grid->vertices[cell * 4 + 2].y);
    }
}

TEST(SeaRenderer, SizesAreCheckedAndAlphaStaysInRange) {
    Engine engine;
    test::ConsoleCapture console;
    auto* sea = engine.CreateNode("sea")->AddComponent<SeaRenderer>();
    struct Case {
        int width, height;
        bool built;
        size_t vertices;
    };
    // A negative size or too large a grid is refused, but a zero size is a valid sea without
    // vertices. For 70000 x 70000 the cells alone number 4.9 billion, above the 32-bit limit of
    // about 4.29 billion, so the count has to be checked in a wider type.
    const Case cases[] = {
        {-1, 5, false, 0},
        {5, -1, false, 0},
        {70000, 70000, false, 0},            // more vertices than 32-bit indices number
        {2147483647, 2147483647, false, 0},  // the cell count overflows 32 bits
        {0, 5, true, 0},
        {2, 2, true, 16},
    };
    for (const Case& c : cases) {
        // Errors of the row before would otherwise count for this one.
        console.Clear();
        sea->seaWidth = c.width;
        sea->seaHeight = c.height;
        EXPECT_EQ(c.built, sea->Build()) << c.width << " x " << c.height;
        // seaMesh has to exist after a refusal too, and be empty, since it is read here whatever
        // Build returned.
        EXPECT_EQ(c.vertices, sea->seaMesh->vertexCount()) << c.width << " x " << c.height;
        EXPECT_EQ(!c.built, !console.Messages(ConsoleMessageType::Error).empty())
            << c.width << " x " << c.height;
    }

    sea->seaWidth = 1;
    sea->seaHeight = 15;
    // The fade would reach 1 - 0.2 * 15 = -2 at the bottom edge, so without the lower limit most
    // rows would have a negative alpha.
    sea->seaAttenuation = 0.2f;
    auto grid = sea->BuildGrid();
    ASSERT_TRUE(grid);
    for (const Color& c : grid->colors) {
        EXPECT_GE(c.a, 0);
        EXPECT_LE(c.a, 1);
    }
    EXPECT_EQ(0, grid->colors[0].a) << "1 - 0.2 * 15 is held at 0";
}

TEST(SeaRenderer, TheRendererTintsItsOwnCopyOfTheSeaMaterial) {
    Engine engine;
    auto shared = Material::Create(BuiltinShaders::kSea, "Sea");
    ASSERT_TRUE(shared);
    // A property only the shared material sets: finding it on the material in use shows that the
    // copy starts from seaMaterial and not from a new one.
    shared->SetFloat("_WaveSpeed", 2);
    auto* sea = engine.CreateNode("sea")->AddComponent<SeaRenderer>();
    sea->seaMaterial = shared;
    sea->seaColor = {0.1f, 0.2f, 0.3f, 1};
    ASSERT_TRUE(sea->Build());
    auto used = sea->seaMeshRenderer.Get()->material();
    EXPECT_NE(shared, used);
    EXPECT_EQ(2, used->GetFloat("_WaveSpeed"));
    EXPECT_EQ((Color{0.1f, 0.2f, 0.3f, 1}), used->GetColor("_SeaColor", {}));
    // The tint must not reach the shared material, or other users of it would change colour as
    // well.
    EXPECT_FALSE(shared->HasProperty("_SeaColor"));
}

}  // namespace
}  // namespace cove
