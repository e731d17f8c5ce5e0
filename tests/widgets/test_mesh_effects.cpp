// The mesh and image effects: ExtendImage's filled nine-slice, ColorText,
// CircleEffect and AutoShadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/scene_2d.h"
#include "engine/ui.h"
#include "engine/vertex_helper.h"
#include "platform/services.h"
#include "render/text_mesh.h"
#include "widgets/auto_shadow.h"
#include "widgets/circle_effect.h"
#include "widgets/color_text.h"
#include "widgets/extend_image.h"
#include "widgets/ui_capture.h"

namespace cove {
namespace {

using ExtendUI::ExtendImage;

// A 100 x 100 sprite with 50-pixel left and right borders (no top or bottom ones).
std::shared_ptr<Sprite> BorderedSprite(Vec4 border = {50, 0, 50, 0}) {
    // Border values run left, bottom, right, top. With 50 on each side of a 100-pixel sprite the
    // borders use up the whole width, so the centre has no width of its own in the picture and
    // both its edges sit at U 0.5.
    auto tex = std::make_shared<Texture>("t", 100, 100, std::vector<uint8_t>(100 * 100 * 4, 255));
    auto sprite = Sprite::FromTexture(tex);
    sprite->SetBorder(border);
    return sprite;
}

// A 300 x 40 bar with its pivot at the lower left corner, so vertex positions start at 0 and x
// reads directly as filled length. The borders take 50 each, or 1/6 of the bar, and the centre the
// 200 between them.
struct ExtendImageTest : ::testing::Test {
    Engine engine;
    ExtendImage* image = nullptr;
    void SetUp() override {
        Node* n = engine.CreateNode("bar");
        auto* rt = n->AddComponent<RectTransform>();
        rt->pivot = {0, 0};
        rt->sizeDelta = {300, 40};
        image = n->AddComponent<ExtendImage>();
        image->sprite = BorderedSprite();
        image->type = Image::Sliced;
        image->fillMethod = Image::Horizontal;
        image->m_SlicedClipMode = true;
    }
    // Builds into a fresh helper on each call, so vertex counts from one fill amount do not add to
    // the next.
    VertexHelper Mesh() {
        VertexHelper vh;
        image->BuildMesh(vh);
        return vh;
    }
    // Starts far below any real position, so a mesh without vertices gives -1e9 and fails the
    // comparisons made with it.
    static float MaxX(const VertexHelper& vh) {
        float m = -1e9f;
        for (const UIVertex& v : vh.vertices()) m = std::max(m, v.position.x);
        return m;
    }
};

TEST_F(ExtendImageTest, HalfFilledKeepsTheFirstBorderAndCutsTheCentre) {
    image->SetFillAmount(0.5f);
    VertexHelper vh = Mesh();
    // Half of 300 is 150: the whole first border of 50 and 100 of the centre's 200. The last
    // border is not reached and adds no cell.
    ASSERT_EQ(8, vh.currentVertCount());  // two cells on the one row
    EXPECT_EQ(12, vh.currentIndexCount());
    EXPECT_FLOAT_EQ(150, MaxX(vh));
    // The first border keeps its whole width and UVs; the centre stretches its UVs.
    EXPECT_FLOAT_EQ(50, vh.vertices()[2].position.x);
    // Each cell has four vertices, and the third is the upper right corner, so indices 2, 6 and 10
    // give the right edges of the first, second and third cell.
    EXPECT_FLOAT_EQ(0.5f, vh.vertices()[2].uv0.x);
    EXPECT_FLOAT_EQ(0.5f, vh.vertices()[6].uv0.x);
}

TEST_F(ExtendImageTest, AFillInsideTheFirstBorderCutsItsUVs) {
    image->SetFillAmount(0.1f);
    VertexHelper vh = Mesh();
    ASSERT_EQ(4, vh.currentVertCount());
    // 0.1 of 300 is 30, which ends inside the 50-wide first border. The UV is cut by the same
    // 30/50, giving 0.3, so the border is cropped and not squeezed.
    EXPECT_NEAR(30, vh.vertices()[2].position.x, 1e-4);
    EXPECT_NEAR(0.3f, vh.vertices()[2].uv0.x, 1e-6);  // 60% of the border's 0.5
    EXPECT_FLOAT_EQ(0, vh.vertices()[0].position.x);
    EXPECT_FLOAT_EQ(40, vh.vertices()[1].position.y);
}

TEST_F(ExtendImageTest, AFillIntoTheLastBorderCutsItAndItsUVs) {
    image->SetFillAmount(0.9f);  // 5/6 + (0.9 - 5/6): 40% of the last border
    VertexHelper vh = Mesh();
    ASSERT_EQ(12, vh.currentVertCount());
    // 0.9 of 300 is 270, 20 past the last border's start at 250. That is 20/50 of it, so its U
    // runs from 0.5 to 0.5 + 0.4 * 0.5 = 0.7.
    EXPECT_NEAR(270, MaxX(vh), 1e-3);
    EXPECT_NEAR(0.7f, vh.vertices()[10].uv0.x, 1e-5);
}

TEST_F(ExtendImageTest, FillAmountsOutsideZeroToOneAreClamped) {
    image->SetFillAmount(7);
    EXPECT_NEAR(300, MaxX(Mesh()), 1e-3);
    image->SetFillAmount(-1);
    VertexHelper vh = Mesh();
    // A zero fill may still leave vertices as long as they have collapsed onto the left edge; a
    // mesh with none passes as well.
    for (const UIVertex& v : vh.vertices()) EXPECT_NEAR(0, v.position.x, 1e-4);
}

TEST_F(ExtendImageTest, VerticalFillCutsFromTheBottom) {
    image->sprite = BorderedSprite({0, 10, 0, 10});
    image->fillMethod = Image::Vertical;
    image->SetFillAmount(0.5f);
    VertexHelper vh = Mesh();
    float top = 0;
    for (const UIVertex& v : vh.vertices()) top = std::max(top, v.position.y);
    // Half of 40 is 20: the bottom border's 10 and 10 of the 20-high centre, again two cells. The
    // border is set on the bottom and top here because the cut needs borders along the fill axis.
    EXPECT_FLOAT_EQ(20, top);
    EXPECT_EQ(8, vh.currentVertCount());
}

TEST_F(ExtendImageTest, TheCentreCellIsSkippedWithoutFillCentre) {
    image->sprite = BorderedSprite({20, 10, 20, 10});
    image->fillCenter = false;
    image->SetFillAmount(1);
    // Borders on all four sides make a 3 x 3 grid; without the centre 8 cells of four vertices
    // remain.
    EXPECT_EQ(8 * 4, Mesh().currentVertCount());
}

TEST_F(ExtendImageTest, OtherwiseItDrawsAsAnyImage) {
    struct Case {
        const char* what;
        bool clipMode;
        int type, method;
        Vec4 border;
    };
    // Each row breaks one condition of the clipped drawing: the switch, the fill method, the image
    // type, or a border at both ends of the fill axis. The last two rows keep the mode on and
    // differ only in where the borders lie.
    const Case cases[] = {
        {"clip mode off", false, Image::Sliced, Image::Horizontal, {50, 0, 50, 0}},
        {"radial fill method", true, Image::Sliced, Image::Radial360, {50, 0, 50, 0}},
        {"simple image", true, Image::Simple, Image::Horizontal, {50, 0, 50, 0}},
        {"no share on the fill axis's far end", true, Image::Sliced, Image::Horizontal, {50, 0, 0, 0}},
        {"borders only across the fill axis", true, Image::Sliced, Image::Horizontal, {0, 10, 0, 10}},
    };
    for (const Case& c : cases) {
        image->m_SlicedClipMode = c.clipMode;
        image->type = c.type;
        image->fillMethod = c.method;
        image->sprite = BorderedSprite(c.border);
        // Set to half in these cases too, so the clipped drawing, if it ran by mistake, would cut
        // the mesh and differ from the twin's.
        image->SetFillAmount(0.5f);
        VertexHelper mine = Mesh();
        VertexHelper expected;
        // The same settings on a plain image on the same node build the same mesh.
        Node* twin = engine.CreateNode("twin");
        auto* rt = twin->AddComponent<RectTransform>();
        rt->pivot = {0, 0};
        rt->sizeDelta = {300, 40};
        auto* other = twin->AddComponent<Image>();
        other->sprite = image->sprite;
        other->type = c.type;
        other->fillMethod = c.method;
        other->SetFillAmount(0.5f);
        other->BuildMesh(expected);
        EXPECT_EQ(expected.vertices(), mine.vertices()) << c.what;
        // Removed at once, so the next row starts with a new twin that carries no settings over.
        engine.DestroyImmediate(twin);
    }
}

TEST(ColorText, EachGlyphGetsTheTopColourAboveAndTheBottomColourBelow) {
    // The fakes and the text mesh support are installed before the label exists, since BuildMesh
    // has to produce real glyph quads for the counts below.
    Services::InstallFakes();
    render::InstallTextMeshes();
    Engine engine;
    Node* n = engine.CreateNode("label");
    n->AddComponent<RectTransform>()->sizeDelta = {200, 60};
    auto* text = n->AddComponent<Text>();
    text->text = "AB";
    text->fontSize = 30;
    text->color = {0.2f, 0.2f, 0.2f, 0.5f};  // replaced, not multiplied
    auto* effect = n->AddComponent<ColorText>();
    VertexHelper vh;
    text->BuildMesh(vh);
    // The stream is a plain triangle list, so a glyph's quad takes six entries and two glyphs give
    // 12.
    std::vector<UIVertex> stream = vh.GetUIVertexStream();
    ASSERT_EQ(12u, stream.size());
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255};
    int top = 0, bottom = 0;
    for (size_t glyph = 0; glyph < 2; ++glyph) {
        // The extremes are found per glyph, because the colours follow each glyph's own top and
        // bottom rather than those of the whole line.
        float lo = 1e9f, hi = -1e9f;
        for (size_t i = 0; i < 6; ++i) {
            lo = std::min(lo, stream[glyph * 6 + i].position.y);
            hi = std::max(hi, stream[glyph * 6 + i].position.y);
        }
        for (size_t i = 0; i < 6; ++i) {
            const UIVertex& v = stream[glyph * 6 + i];
            // Exact comparison works because hi was copied from one of these same values.
            if (v.position.y == hi) {
                EXPECT_EQ(red, v.color);
                ++top;
            } else {
                EXPECT_EQ(lo, v.position.y);
                EXPECT_EQ(green, v.color);
                ++bottom;
            }
        }
    }
    // Of a quad's six stream entries three are upper corners and three lower, as two triangles
    // share a diagonal; two glyphs make six of each.
    EXPECT_EQ(6, top);
    EXPECT_EQ(6, bottom);

    effect->SetEnabled(false);  // inactive: the text keeps its own colour
    // Reuses the helper, so the loop also requires that a rebuild leaves none of the earlier red
    // and green vertices behind.
    text->BuildMesh(vh);
    for (const UIVertex& v : vh.vertices()) EXPECT_EQ(Color32::From(text->color), v.color);
    Services::Reset();
}

TEST(CircleEffect, GivesTheImageACircleMaterialAndKeepsItsRadiusCurrent) {
    Engine engine;
    Node* n = engine.CreateNode("avatar");
    n->AddComponent<RectTransform>();
    auto* image = n->AddComponent<Image>();
    auto* circle = n->AddComponent<CircleEffect>();
    // The material is there as soon as the component is added, with no engine step; the image has
    // to be on the node already.
    ASSERT_TRUE(circle->mat);
    EXPECT_EQ(circle->mat, image->material);
    EXPECT_EQ("MyImage/Circle", circle->mat->shaderName());
    EXPECT_FLOAT_EQ(0.5f, circle->mat->GetFloat("_R"));
    // Writing the field does not touch the material; the next step copies it to "_R".
    circle->m_CircleR = 0.25f;
    engine.Step(1 / 60.0);
    EXPECT_FLOAT_EQ(0.25f, circle->mat->GetFloat("_R"));

    Node* bare = engine.CreateNode("bare");  // no image: nothing to draw through
    EXPECT_FALSE(bare->AddComponent<CircleEffect>()->mat);
    engine.Step(1 / 60.0);
}

TEST(AutoShadow, EverySpriteBelowCastsAndReceivesShadowsWhenEnabled) {
    Engine engine;
    Node* root = engine.CreateNode("units");
    auto* a = root->AddComponent<SpriteRenderer>();
    // One renderer sits on the root itself and one two levels down, so the search has to include
    // the node and go deeper than its children. AutoShadow comes last because it acts when it is
    // added.
    auto* b = engine.CreateNode("b", engine.CreateNode("mid", root))->AddComponent<SpriteRenderer>();
    auto* mesh = root->AddComponent<MeshRenderer>();
    root->AddComponent<AutoShadow>();
    for (SpriteRenderer* sr : {a, b}) {
        EXPECT_TRUE(sr->castShadows);
        EXPECT_TRUE(sr->receiveShadows);
    }
    // A mesh renderer on the same node keeps its setting: only sprite renderers are switched.
    EXPECT_FALSE(mesh->castShadows);
}

}  // namespace
}  // namespace cove

namespace cove {
namespace {

TEST(UICapture, InitMakesTheBlurMaterialAndWaitsDisabledAndWithoutFramesNothingIsAsked) {
    Engine engine;
    auto* capture = engine.CreateNode("Capture")->AddComponent<UICapture>();
    // Both fields are given values that Init must undo; otherwise the checks on them would prove
    // little.
    capture->m_StartSample = true;
    capture->m_Ratio = 3;
    capture->Init();
    EXPECT_FALSE(capture->enabled());
    EXPECT_FALSE(capture->m_StartSample);
    EXPECT_EQ(1, capture->m_Ratio);
    ASSERT_TRUE(capture->m_CurRenderMat);
    EXPECT_EQ("Custom/Blur/BlurEffect", capture->m_CurRenderMat->shaderName());
    bool called = false;
    // The refusal is checked twice: by the return value and, after a step, by the callback not
    // having run and m_OnGet holding nothing that could run later.
    EXPECT_FALSE(capture->GetBlurImage([&](std::shared_ptr<Texture>) { called = true; }));
    engine.Step(1 / 60.0);
    EXPECT_FALSE(called);
    EXPECT_FALSE(capture->enabled());
    EXPECT_TRUE(capture->m_OnGet.empty());
}

}  // namespace
}  // namespace cove
