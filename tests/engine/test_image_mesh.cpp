/*
 * Checks the meshes that Image builds for its drawing types, along with Sprite's UV rectangles and
 * the loading of image fields from a template. The fixture lays a 200 x 100 rectangle with its
 * pivot at the lower left, so vertex positions can be read directly as distances from that corner.
 * Build makes a fresh mesh from the image's current settings and includes any enabled mesh effect.
 * Most shapes are checked by vertex count and covered area, which stay valid however the shape is
 * cut into triangles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "engine/ui.h"
#include "engine/vertex_helper.h"

namespace cove {
namespace {

// One texture pixel is 1/40 = 0.025 in UV, so a border of 10 pixels ends at 0.25. The texture is
// filled with 255, four bytes to a pixel.
std::shared_ptr<Sprite> BorderedSprite(float border) {
    auto tex = std::make_shared<Texture>("frame", 40, 40, std::vector<uint8_t>(40 * 40 * 4, 255));
    auto sprite = std::make_shared<Sprite>("frame", tex, Rect{0, 0, 40, 40});
    sprite->SetBorder({border, border, border, border});
    return sprite;
}

// The image starts without a sprite, and tests that need borders or tiles set one first.
struct ImageFixture : ::testing::Test {
    Engine engine;
    Image* image = nullptr;

    void SetUp() override {
        Node* n = engine.CreateNode("img");
        auto* rt = n->AddComponent<RectTransform>();
        rt->pivot = {0, 0};
        rt->sizeDelta = {200, 100};
        image = n->AddComponent<Image>();
    }
    VertexHelper Build() {
        VertexHelper vh;
        image->BuildMesh(vh);
        return vh;
    }
};

// Twice the covered area of a mesh's triangles.
double Area(const VertexHelper& vh) {
    double sum = 0;
    for (size_t i = 0; i + 2 < vh.indices().size(); i += 3) {
        Vec3 a = vh.vertices()[vh.indices()[i]].position, b = vh.vertices()[vh.indices()[i + 1]].position,
             c = vh.vertices()[vh.indices()[i + 2]].position;
        // The cross product is twice the triangle's area, hence the halving at the end. Taking its
        // absolute value makes the winding irrelevant, and it also means that overlapping
        // triangles add up, so an overlap shows as too large an area.
        sum += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }
    return sum / 2;
}

TEST(Sprite, UVRectanglesFollowTheRectAndBorders) {
    auto tex = std::make_shared<Texture>("atlas", 100, 50, std::vector<uint8_t>(100 * 50 * 4));
    // On a 100 x 50 texture the rectangle spans x 10 to 50 and y 10 to 30, giving UVs of 0.1 to
    // 0.5 and 0.2 to 0.6. Borders go left, bottom, right, top: the inner part runs from 15 to 40
    // across and from 10 to 25 up.
    Sprite s("s", tex, Rect{10, 10, 40, 20});
    s.SetBorder({5, -3, 10, 5});
    EXPECT_EQ(s.border(), (Vec4{5, 0, 10, 5})) << "negative borders become 0";
    EXPECT_EQ(s.outerUV(), (Vec4{0.1f, 0.2f, 0.5f, 0.6f}));
    EXPECT_EQ(s.innerUV(), (Vec4{0.15f, 0.2f, 0.4f, 0.5f}));
    s.SetPixelsPerUnit(0);
    EXPECT_EQ(s.pixelsPerUnit(), 100) << "a density of 0 is refused";
    s.SetPixelsPerUnit(200);
    // The size in units is pixels over density: 40 / 200 = 0.2 and 20 / 200 = 0.1.
    EXPECT_EQ(s.UnitSize(), (Vec2{0.2f, 0.1f}));
}

TEST_F(ImageFixture, FillAmountIsClamped) {
    // NaN is in the list because it has to end as 0: min and max style clamping can let it
    // through.
    for (auto [in, out] : std::vector<std::pair<float, float>>{{0.3f, 0.3f}, {-1, 0}, {7, 1}, {NAN, 0}}) {
        image->SetFillAmount(in);
        EXPECT_EQ(image->fillAmount(), out) << in;
    }
}

// The corners run lower left, upper left, upper right, lower right, and other tests pick vertices
// by this order. An alpha of 0.5 is 127.5 of 255 and rounds up to 128.
TEST_F(ImageFixture, SimpleIsOneQuadCornersInTheDocumentedOrder) {
    image->color = {1, 0, 0, 0.5f};
    VertexHelper vh = Build();
    ASSERT_EQ(vh.currentVertCount(), 4);
    EXPECT_EQ(vh.vertices()[0].position, (Vec3{0, 0, 0}));
    EXPECT_EQ(vh.vertices()[1].position, (Vec3{0, 100, 0}));
    EXPECT_EQ(vh.vertices()[2].position, (Vec3{200, 100, 0}));
    EXPECT_EQ(vh.vertices()[3].position, (Vec3{200, 0, 0}));
    EXPECT_EQ(vh.indices(), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(vh.vertices()[0].color, (Color32{255, 0, 0, 128}));
}

TEST_F(ImageFixture, SlicedKeepsBordersAtTheirPixelSizeAndCanSkipTheCentre) {
    image->sprite = BorderedSprite(10);
    image->type = Image::Sliced;
    VertexHelper vh = Build();
    // Nine quads with four vertices each, none shared between neighbours.
    EXPECT_EQ(vh.currentVertCount(), 9 * 4);
    EXPECT_NEAR(Area(vh), 200 * 100, 1e-3);
    // The first column ends at the border's width; its UV at the inner edge.
    EXPECT_EQ(vh.vertices()[2].position.x, 10);
    EXPECT_FLOAT_EQ(vh.vertices()[2].uv0.x, 0.25f);
    // Leaving out the centre removes one quad of 200 - 20 by 100 - 20, that is 180 x 80.
    image->fillCenter = false;
    vh = Build();
    EXPECT_EQ(vh.currentVertCount(), 8 * 4);
    EXPECT_NEAR(Area(vh), 200 * 100 - 180 * 80, 1e-3);
}

// 15 pixels at a multiplier of 0.1 become 150 units, so two borders would need 300 in both
// directions. The vertices must stay within the rectangle, and the full area shows that no quads
// overlap after the shrinking.
TEST_F(ImageFixture, SlicedBordersWiderThanTheRectShrinkToFit) {
    image->sprite = BorderedSprite(15);
    image->type = Image::Sliced;
    image->pixelsPerUnitMultiplier = 0.1f;  // borders of 150 units each on a 200 x 100 rect
    VertexHelper vh = Build();
    for (const UIVertex& v : vh.vertices()) {
        EXPECT_GE(v.position.x, 0);
        EXPECT_LE(v.position.x, 200);
        EXPECT_LE(v.position.y, 100);
    }
    EXPECT_NEAR(Area(vh), 200 * 100, 1e-3);
}

TEST_F(ImageFixture, FilledAreasFollowTheAmountForEveryMethodAndOrigin) {
    image->type = Image::Filled;
    // One fill setting and the area it must cover. The rectangle is not square, so a radial share
    // equals its share of the area only where symmetry allows: a quarter turn about the centre
    // from the middle of a side covers one 100 x 50 quadrant, exactly a quarter.
    struct Case {
        int method;
        int origin;
        bool clockwise;
        float amount;
        double area;
    };
    const double full = 200 * 100;
    // In the Radial90 quarter case the sweep is 22.5 degrees from the bottom edge: it meets the
    // right side at 200 x tan(22.5) = 82.8, below the top, so the area is a plain triangle of
    // about 8284. An amount of 0 must leave no area at all.
    const Case cases[] = {
        {Image::Horizontal, Image::OriginLeft, true, 0.25f, full / 4},
        {Image::Horizontal, Image::OriginRight, true, 0.5f, full / 2},
        {Image::Vertical, Image::OriginTop, true, 0.1f, full / 10},
        {Image::Radial360, Image::Origin360Bottom, true, 0.5f, full / 2},
        {Image::Radial360, Image::Origin360Left, false, 0.25f, full / 4},
        {Image::Radial360, Image::Origin360Top, true, 1, full},
        {Image::Radial180, Image::Origin180Bottom, true, 0.5f, full / 2},
        {Image::Radial180, Image::Origin180Left, false, 1, full},
        // From the bottom-left corner a quarter sweep is the triangle under the diagonal's 22.5 degrees.
        {Image::Radial90, Image::BottomLeft, false, 0.25f, 0.5 * 200 * 200 * std::tan(22.5 * M_PI / 180)},
        {Image::Radial90, Image::TopRight, true, 1, full},
        {Image::Radial360, Image::Origin360Right, true, 0, 0},
    };
    for (const Case& c : cases) {
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->fillClockwise = c.clockwise;
        image->SetFillAmount(c.amount);
        VertexHelper vh = Build();
        EXPECT_NEAR(Area(vh), c.area, 0.5) << "method " << c.method << " origin " << c.origin << " amount "
                                            << c.amount;
        // Radial edges come from angles, so small rounding errors past the sides are allowed, but
        // nothing more.
        for (const UIVertex& v : vh.vertices()) {
            EXPECT_GE(v.position.x, -1e-3);
            EXPECT_LE(v.position.x, 200 + 1e-3);
        }
    }
}

// Area cannot tell the two directions apart, since both cover a quarter. The rightmost vertex can:
// the upper right quadrant reaches x 200, while the upper left one ends at the centre, x 100.
TEST_F(ImageFixture, RadialClockwiseAndCounterClockwiseCoverOppositeSides) {
    image->type = Image::Filled;
    image->fillMethod = Image::Radial360;
    image->fillOrigin = Image::Origin360Top;
    image->SetFillAmount(0.25f);
    // Builds the mesh anew on each call, so it follows the fillClockwise set just before.
    auto maxX = [&] {
        float m = -1e9f;
        VertexHelper vh = Build();
        for (const UIVertex& v : vh.vertices()) m = std::max(m, v.position.x);
        return m;
    };
    image->fillClockwise = true;
    EXPECT_FLOAT_EQ(maxX(), 200) << "clockwise from the top goes right";
    image->fillClockwise = false;
    EXPECT_FLOAT_EQ(maxX(), 100) << "counter-clockwise from the top goes left";
}

TEST_F(ImageFixture, TiledRepeatsTheSpriteAndCutsTheLastTile) {
    image->sprite = BorderedSprite(0);
    image->type = Image::Tiled;
    image->GetComponent<RectTransform>()->sizeDelta = {100, 40};  // 2.5 tiles of 40 across
    VertexHelper vh = Build();
    EXPECT_EQ(vh.currentVertCount(), 3 * 4);
    EXPECT_NEAR(Area(vh), 100 * 40, 1e-3);
    // Vertex 10 is the upper right corner of the third quad. That tile has only 100 - 2 x 40 = 20
    // units left, so its UV stops at 20 / 40 = 0.5.
    EXPECT_FLOAT_EQ(vh.vertices()[10].uv0.x, 0.5f) << "the third tile shows half the sprite";
}

// A mesh effect that paints the top edge, as a gradient would.
class TopPaint : public BaseMeshEffect {
    COVE_COMPONENT(TopPaint)
public:
    void ModifyMesh(VertexHelper& vh) override {
        // The stream is a separate list with three vertices per triangle, so the changes reach the
        // mesh only when it is handed back. That call replaces the old contents: the test finds 6
        // vertices for the quad, not 4 + 6.
        auto stream = vh.GetUIVertexStream();
        for (UIVertex& v : stream)
            if (v.position.y > 0) v.color = {0, 0, 255, 255};
        vh.AddUIVertexTriangleStream(stream);
    }
};
COVE_REGISTER_PROGRAM_COMPONENT(TopPaint) {
    type.Base<BaseMeshEffect>();
}

TEST_F(ImageFixture, MeshEffectsRewriteTheStreamWhileEnabled) {
    auto* effect = image->node()->AddComponent<TopPaint>();
    VertexHelper vh = Build();
    ASSERT_EQ(vh.currentVertCount(), 6) << "the stream form: three vertices per triangle";
    // Vertex 1 is the upper left corner at y 100 and gets painted; vertex 0 lies at y 0 and keeps
    // the white.
    EXPECT_EQ(vh.vertices()[1].color, (Color32{0, 0, 255, 255}));
    EXPECT_EQ(vh.vertices()[0].color, (Color32{255, 255, 255, 255}));
    // A disabled effect is skipped altogether, so the quad is back to its four shared corners.
    effect->SetEnabled(false);
    EXPECT_EQ(Build().currentVertCount(), 4);
}

// Templates store the enums as numbers, so the values of Image's enums are part of the file
// format: 3 must stay Filled, and origin 1 must stay OriginRight for a horizontal fill. A fill
// amount of 4 is clamped to 1, just as through the setter.
TEST(ImageTemplates, SetTypeFillAndMaterial) {
    LoadError error;
    auto root = SceneLoader::ParseTemplate(R"({ "root": { "name": "Bar", "components": [
        { "type": "RectTransform" },
        { "type": "Image", "fields": { "type": 3, "fillMethod": 0, "fillOrigin": 1, "fillAmount": 4,
          "fillClockwise": false, "fillCenter": false, "material": "MyImage/Circle" } } ] } })",
                                           "Bar.prefab", &error);
    ASSERT_TRUE(root) << error.message;
    Engine engine;
    auto* image = engine.Instantiate(*root)->GetComponent<Image>();
    EXPECT_EQ(image->type, Image::Filled);
    EXPECT_EQ(image->fillMethod, Image::Horizontal);
    EXPECT_EQ(image->fillOrigin, Image::OriginRight);
    EXPECT_EQ(image->fillAmount(), 1);
    EXPECT_FALSE(image->fillClockwise);
    EXPECT_FALSE(image->fillCenter);
    EXPECT_EQ(image->materialForRendering()->shaderName(), "MyImage/Circle");
}

}  // namespace
}  // namespace cove
