/*
 * Builds small scenes in an Engine, turns them into a DrawList and checks its commands, vertices
 * and colours on a NullBackend, so no pixels are compared. Most tests use the Scene fixture: its
 * helpers make the nodes, Draw builds and executes the list and returns a text line per command,
 * and backend.last() then holds the list just drawn. A test that changes a node has to draw again
 * before it looks at either. Neighbouring draws with the same material, texture, clip and stencil
 * level merge into one, so tests count indices or give images textures of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/mesh.h"
#include "engine/particle_system.h"
#include "engine/scene_2d.h"
#include "engine/sorting_layers.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "render/backend.h"
#include "render/draw_list_builder.h"

namespace cove::render {
namespace {

// GoogleTest makes a new fixture for each test, so no node or draw list carries over to the next.
// The engine is constructed before SetUp installs the fakes and destroyed after TearDown has reset
// them.
struct Scene : ::testing::Test {
    Engine engine;
    NullBackend backend;

    void SetUp() override { Services::InstallFakes(); }
    // Runs after a failed ASSERT too, so the fakes do not stay installed for the next test.
    void TearDown() override { Services::Reset(); }

    Node* Canvas(const std::string& name, int order = 0, Node* parent = nullptr, bool override = false) {
        Node* n = engine.CreateNode(name, parent);
        n->AddComponent<RectTransform>();
        // Inside the fixture the plain name Canvas means the method above, so the component type
        // has to be written cove::Canvas, here and in the tests.
        auto* c = n->AddComponent<cove::Canvas>();
        // The same size as the default screen of the draw list; without a CanvasScaler one canvas
        // unit is one pixel, so the rectangles given to Box read as pixels.
        c->size = {1080, 1920};
        c->sortingOrder = order;
        c->overrideSorting = override;
        return n;
    }
    // A full-stretch child image by default; `rect` as (x, y, w, h) from the parent's bottom-left.
    Node* Box(const std::string& name, Node* parent, Rect rect = {0, 0, 100, 100}) {
        Node* n = engine.CreateNode(name, parent);
        auto* rt = n->AddComponent<RectTransform>();
        // With both anchors and the pivot at the bottom-left corner, anchoredPosition is the box's
        // own bottom-left corner and sizeDelta its size. Nested boxes therefore add up: {200, 200}
        // inside a box at {100, 100} starts at (300, 300).
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        rt->anchoredPosition = {rect.x, rect.y};
        rt->sizeDelta = {rect.width, rect.height};
        // With no sprite set the image draws with the white texture and UI/Default, so plain boxes
        // batch with each other.
        n->AddComponent<Image>();
        return n;
    }
    std::vector<std::string> Draw() {
        DrawList list;
        BuildOptions options;
        DrawListBuilder().Build(engine, options, list);
        backend.Execute(list);
        // When no camera draws into a texture, the first two lines are "SetTarget 0" and "Clear",
        // so the scene's own commands start at index 2.
        return backend.Describe();
    }
    // The labels of the draws, in order (a batch is labelled by its first node).
    std::vector<std::string> Labels() {
        // Called only to refresh backend.last(); the lines it returns are not used. In the result
        // below, a mask command gives just its type name, and a draw gives its label.
        Draw();
        std::vector<std::string> out;
        for (const DrawCommand& c : backend.last().commands)
            if (c.type == CommandType::Draw || c.type == CommandType::PushMask || c.type == CommandType::PopMask)
                out.push_back(std::string(c.type == CommandType::Draw ? "" : CommandTypeName(c.type)) +
                              (c.type == CommandType::Draw ? c.label : ""));
        return out;
    }
};

// Gives each image a texture of its own, so that no two draws batch.
void Unbatch(Node* n) {
    auto* image = n->GetComponent<Image>();
    // The texture is one opaque white RGBA pixel (four bytes of 255), so it leaves the image's
    // colour alone, and it takes the node's name, which then shows as "tex=" in the described
    // lines. The node must already have an Image.
    image->sprite = Sprite::FromTexture(std::make_shared<Texture>(n->name(), 1, 1, std::vector<uint8_t>(4, 255)));
}

// All five boxes cover (0, 0) to (100, 100), so the point (50, 50) hits each of them and only the
// drawing order tells them apart.
TEST_F(Scene, UiDrawsInTheHitTestsOrder) {
    Node* low = Canvas("Low", 0);
    Node* high = Canvas("High", 5);
    Node* a = Box("a", high);
    Node* b = Box("b", low);
    Node* c = Box("c", b);
    Node* d = Box("d", low);
    // With overrideSorting the nested canvas sorts by its own order: at 10 it draws after High at
    // 5, although its parent Low is at 0.
    Node* nested = Canvas("Nested", 10, low, true);
    auto* nestedRect = nested->GetComponent<RectTransform>();
    // Stretches the nested canvas over Low, so that their bottom-left corners coincide and e,
    // placed from that corner, lies under the tested point.
    nestedRect->anchorMin = {0, 0};
    nestedRect->anchorMax = {1, 1};
    nestedRect->sizeDelta = {0, 0};
    Node* e = Box("e", nested);
    // Without this, neighbours such as b, c and d would merge into one draw that shows only the
    // label b.
    for (Node* n : {a, b, c, d, e}) Unbatch(n);
    // Within a canvas a node comes before its children and these before its next sibling: b, its
    // child c, then d. High follows with a, and the overriding canvas with e.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"b", "c", "d", "a", "e"}));
    // What is drawn last is what the hit test finds first.
    auto hits = engine.Events().RaycastAll({50, 50});
    // An ASSERT, because front() and back() must not be called on an empty vector.
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits.front(), e);
    EXPECT_EQ(hits.back(), b);
    d->SetSiblingIndex(0);
    // Moving d to index 0 puts it before b; c stays right behind its parent b.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"d", "b", "c", "a", "e"})) << "sibling order";
    d->SetActive(false);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"b", "c", "a", "e"})) << "inactive nodes draw nothing";
}

TEST_F(Scene, SameMaterialAndTextureBatchIntoOneDraw) {
    Node* canvas = Canvas("C");
    for (int i = 0; i < 5; ++i) Box("plain" + std::to_string(i), canvas, {float(i) * 10, 0, 10, 10});
    auto lines = Draw();
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    // Each quad takes six indices, so five boxes make n=30, under the label of the first.
    EXPECT_EQ(lines[2], "Draw UI/Default tex=white n=30 stencil=0 plain0");
    // A different texture in the middle splits the batch into three.
    Unbatch(canvas->Children()[2].get());
    lines = Draw();
    // Two lines of set-up and three draws: plain0 with plain1 (12 indices), plain2 alone (6),
    // plain3 with plain4 (12).
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Draw UI/Default tex=white n=12 stencil=0 plain0");
    EXPECT_EQ(lines[3], "Draw UI/Default tex=plain2 n=6 stencil=0 plain2");
    // So does another material.
    canvas->Children()[4]->GetComponent<Image>()->material = Material::Create("MyImage/Circle");
    lines = Draw();
    // plain4 now leaves the batch it shared with plain3, which makes four draws after the two
    // lines of set-up.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], "Draw MyImage/Circle tex=white n=6 stencil=0 plain4");
}

// A mask on an image without a sprite is a plain rectangle, so it clips by the scissor and the
// stencil level stays 0.
TEST_F(Scene, RectMasksClipThroughTheScissorNestedByIntersection) {
    Node* canvas = Canvas("C");
    Node* outer = Box("outer", canvas, {100, 100, 400, 400});
    outer->AddComponent<Mask>();
    Node* inner = Box("inner", outer, {200, 200, 400, 400});
    inner->AddComponent<Mask>()->showMaskGraphic = false;
    Node* row = Box("row", inner, {0, 0, 50, 50});
    Box("after", canvas, {0, 0, 10, 10});
    auto lines = Draw();
    // Set-up takes two lines; the draws are outer, row and after. The inner mask adds none,
    // because its graphic is hidden.
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    // A mask's rectangle clips its children and not its own graphic, so this draw has no clip.
    EXPECT_EQ(lines[2], "Draw UI/Default tex=white n=6 stencil=0 outer");
    // The outer mask spans 100 to 500 on both axes and the inner one 300 to 700 (100 + 200, 400
    // wide). They share 300 to 500, hence 300,300,200,200.
    EXPECT_EQ(lines[3], "Draw UI/Default tex=white n=6 stencil=0 clip=300,300,200,200 row")
        << "the inner mask's rectangle cut by the outer one; its own graphic hidden";
    // The clip ends with the mask's subtree. This box has the same material and texture as row,
    // yet needs a draw of its own because the clip differs.
    EXPECT_EQ(lines[4], "Draw UI/Default tex=white n=6 stencil=0 after");
    (void)row;
}

TEST_F(Scene, SpriteMasksNestAsStencilLevels) {
    Node* canvas = Canvas("C");
    Node* outer = Box("outer", canvas, {0, 0, 500, 500});
    // Here the texture also picks the kind of mask: an image with a sprite masks through the
    // stencil, one without through the scissor.
    Unbatch(outer);
    outer->AddComponent<Mask>();
    Node* inner = Box("inner", outer, {0, 0, 200, 200});
    Unbatch(inner);
    inner->AddComponent<Mask>()->showMaskGraphic = false;
    Node* deep = Box("deep", inner);
    Node* side = Box("side", outer);
    (void)deep;
    (void)side;
    auto lines = Draw();
    // A push is drawn at the level it finds and raises it by one: outer at 0, inner at 1, so deep
    // is drawn at 2. The inner mask is popped before its sibling side, which is drawn at 1, and
    // the outer one last, again at 0. Pops have to mirror the pushes, or later draws would test
    // against the wrong level.
    std::vector<std::string> want{
        "SetTarget 0",
        "Clear",
        "PushMask UI/Default tex=outer n=6 stencil=0",
        "PushMask UI/Default tex=inner n=6 stencil=1",
        "Draw UI/Default tex=white n=6 stencil=2 deep",
        "PopMask UI/Default tex=inner n=6 stencil=1",
        "Draw UI/Default tex=white n=6 stencil=1 side",
        "PopMask UI/Default tex=outer n=6 stencil=0",
    };
    EXPECT_EQ(lines, want);
    // Command indices match the described lines: 2 is the push of outer, 3 that of inner. A shown
    // mask graphic is painted by the push itself with colour writes on, which is why the list
    // above has no separate draw for outer.
    EXPECT_TRUE(backend.last().commands[2].colorWrite) << "the outer mask shows its graphic";
    EXPECT_FALSE(backend.last().commands[3].colorWrite);
}

TEST_F(Scene, MaskedChildrenMovedOutOfTheMaskAreClippedNotDropped) {
    Node* canvas = Canvas("C");
    Node* list = Box("list", canvas, {0, 0, 100, 200});
    list->AddComponent<Mask>();
    Box("row0", list, {0, 150, 100, 100});  // half outside the top
    Box("row1", list, {0, 500, 100, 100});  // wholly outside
    auto lines = Draw();
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[3], "Draw UI/Default tex=white n=12 stencil=0 clip=0,0,100,200 row0");
}

TEST_F(Scene, CanvasGroupsMultiplyAlphaDownAndIgnoringParentsStartsOver) {
    Node* canvas = Canvas("C");
    Node* half = Box("half", canvas);
    half->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Node* quarter = Box("quarter", half);
    quarter->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Node* own = Box("own", quarter);
    // Under both parents the alpha would be 0.5 * 0.5 * 0.8 = 0.2; ignoring them leaves 0.8.
    auto* ownGroup = own->AddComponent<CanvasGroup>();
    ownGroup->alpha = 0.8f;
    ownGroup->ignoreParentGroups = true;
    Node* hidden = Box("hidden", canvas);
    hidden->AddComponent<CanvasGroup>()->alpha = 0;
    Box("under hidden", hidden);
    Draw();
    const DrawList& list = backend.last();
    // Three quads of four vertices: half, quarter and own. Neither hidden nor its child adds one.
    ASSERT_EQ(list.vertices.size(), 12u) << "a group at alpha 0 draws nothing";
    // The alpha goes into the vertex colours, and a group counts for its own node's image too.
    // Vertices 0, 4 and 8 start the three quads: 0.5 * 255 rounds to 128, 0.25 * 255 to 64, and
    // 0.8 * 255 is 204.
    EXPECT_EQ(list.vertices[0].color.a, 128);
    EXPECT_EQ(list.vertices[4].color.a, 64);
    EXPECT_EQ(list.vertices[8].color.a, 204);
}

TEST_F(Scene, UiPositionsAreScreenPixelsThroughTheCanvasScale) {
    Node* canvas = Canvas("C");
    canvas->GetComponent<cove::Canvas>()->size = {540, 960};
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    // A canvas of 540 x 960 pixels against a reference of 1080 x 1920 gives a scale of 0.5 on both
    // axes.
    scaler->referenceResolution = {1080, 1920};
    Node* box = Box("b", canvas, {100, 200, 300, 50});
    Draw();
    const DrawList& list = backend.last();
    ASSERT_EQ(list.vertices.size(), 4u);
    // An image's quad starts at its bottom-left corner, and vertex 2 is the opposite one. Halved,
    // {100, 200, 300, 50} runs from (50, 100) to (200, 125).
    EXPECT_FLOAT_EQ(list.vertices[0].x, 50);
    EXPECT_FLOAT_EQ(list.vertices[0].y, 100);
    EXPECT_FLOAT_EQ(list.vertices[2].x, 200);
    EXPECT_FLOAT_EQ(list.vertices[2].y, 125);
    Rect hit = engine.Events().ScreenRect(*box);
    EXPECT_EQ(hit, (Rect{50, 100, 150, 25})) << "drawing and hit testing agree";
}

TEST_F(Scene, RenderersSortByLayerThenOrderThenSceneOrderBelowTheUi) {
    // The layers in force are static state outside the fixture, so the test puts them back in its
    // last line. It uses only EXPECTs, which do not return early.
    SortingLayers saved = SortingLayers::Current();
    SortingLayers::SetCurrent(*SortingLayers::Parse(
        R"([{"id": 1, "name": "Sea", "order": -5}, {"id": 0, "name": "Default", "order": 0}, {"id": 2, "name": "Top", "order": 5}])"));
    auto tex = std::make_shared<Texture>("t", 1, 1, std::vector<uint8_t>(4, 255));
    auto add = [&](const std::string& name, int layer, int order) {
        Node* n = engine.CreateNode(name);
        auto* sr = n->AddComponent<SpriteRenderer>();
        // A texture for each sprite keeps them from batching, so that every label shows.
        sr->sprite = Sprite::FromTexture(std::make_shared<Texture>(name, 1, 1, std::vector<uint8_t>(4, 255)));
        sr->SetSortingLayerID(layer);
        sr->SetSortingOrder(order);
        return sr;
    };
    // The layer's "order" decides first, not its id: Top (5) beats Default (0) even with a sorting
    // order of -100, and Sea (-5) stays below with 30000. Equal layer and order fall back to the
    // order of creation.
    add("top", 2, -100);
    add("default-5", 0, 5);
    add("default-1-first", 0, 1);
    add("default-1-second", 0, 1);
    add("sea", 1, 30000);
    add("unknown layer", 42, 0);
    Node* sea = engine.CreateNode("mesh");
    auto* mr = sea->AddComponent<MeshRenderer>();
    mr->SetSortingLayerID(1);
    // The mesh shares the Sea layer with the sprite "sea" and comes before it, -1 against 30000,
    // though it is created later.
    mr->SetSortingOrder(-1);
    auto mesh = sea->AddComponent<MeshFilter>()->mesh();
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->SetColors({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
    mesh->SetTriangles({0, 1, 2});
    // Even at -50 the canvas draws after all the renderers, because its order counts only among
    // canvases.
    Node* canvas = Canvas("UI", -50);
    Unbatch(Box("ui", canvas));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"mesh", "sea", "unknown layer", "default-1-first",
                                                   "default-1-second", "default-5", "top", "ui"}))
        << "an unknown layer draws as Default";
    // Index 2 is the first draw after SetTarget and Clear, and so the mesh. It was given no
    // material and falls back to the vertex colour shader.
    const DrawCommand& meshDraw = backend.last().commands[2];
    EXPECT_EQ(meshDraw.material->shaderName(), BuiltinShaders::kVertexColor);
    EXPECT_EQ(backend.last().vertices[0].color, (Color32{255, 0, 0, 255})) << "vertex colours kept";
    SortingLayers::SetCurrent(saved);
}

TEST_F(Scene, TheMainCameraFramesTheSceneAndParticlesDrawInTheirLayer) {
    Node* sprite = engine.CreateNode("sprite");
    sprite->SetLocalPosition({3, 4, 0});
    auto* sr = sprite->AddComponent<SpriteRenderer>();
    sr->sprite = Sprite::FromTexture(std::make_shared<Texture>("t", 2, 2, std::vector<uint8_t>(16, 255)));
    sr->SetSortingOrder(5);
    Node* fx = engine.CreateNode("fx");
    auto* ps = fx->AddComponent<ParticleSystem>();
    // Stopped first, so that the particles to count are those of Emit(2).
    ps->Stop();
    ps->Emit(2);
    fx->AddComponent<ParticleSystemRenderer>()->SetSortingOrder(1);
    // Reads backend.last() on each call, so it shows the latest draw.
    auto vertexOf = [&](size_t i) { return Vec2{backend.last().vertices[i].x, backend.last().vertices[i].y}; };

    // No camera: 100 pixels per unit about the origin; the particles draw first (order 1).
    EXPECT_EQ(Labels(), (std::vector<std::string>{"fx", "sprite"}));
    // Two particle quads take vertices 0 to 7, so 8 is the sprite's first corner. Its centre lies
    // at 300 and 400 pixels from the screen's centre (540, 960), and a 2-pixel sprite at 100
    // pixels per unit reaches one pixel further left and down: 299 and 399.
    EXPECT_EQ(vertexOf(8), (Vec2{540 + 299, 960 + 399}));
    // A main camera at (3, 4) with half-height 2: the sprite sits at the centre, 480 pixels a unit.
    Node* cam = engine.CreateNode("Main Camera");
    cam->SetLocalPosition({3, 4, -10});
    cam->AddComponent<Camera>()->orthographicSize = 2;
    // Draws again with the camera in place; the labels are not needed.
    Labels();
    // Half the screen's height, 960 pixels, shows 2 units, hence 480 a unit. The sprite is 0.02
    // units wide, so its corner lies 0.01 * 480 = 4.8 pixels from the centre.
    EXPECT_EQ(vertexOf(8), (Vec2{540 - 4.8f, 960 - 4.8f}));
    EXPECT_EQ(backend.last().vertices.size(), 12u) << "two particle quads and the sprite";
}

TEST_F(Scene, RawImagesDrawTheirUvRectangleAndTextsOneQuadPerGlyph) {
    Node* canvas = Canvas("C");
    Node* raw = engine.CreateNode("raw", canvas);
    auto* rt = raw->AddComponent<RectTransform>();
    rt->sizeDelta = {100, 100};
    auto* image = raw->AddComponent<RawImage>();
    image->texture = std::make_shared<Texture>("photo", 2, 2, std::vector<uint8_t>(16, 255));
    image->uvRect = {0.25f, 0.5f, 0.5f, 0.25f};
    Node* label = engine.CreateNode("label", canvas);
    label->AddComponent<RectTransform>()->sizeDelta = {400, 100};
    auto* text = label->AddComponent<Text>();
    text->text = "Go 登录";
    text->fontSize = 30;
    auto lines = Draw();
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    const DrawList& list = backend.last();
    // uvRect is (x, y, width, height), so u runs from 0.25 to 0.25 + 0.5 and v from 0.5 to 0.5 +
    // 0.25.
    EXPECT_FLOAT_EQ(list.vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(list.vertices[0].v, 0.5f);
    EXPECT_FLOAT_EQ(list.vertices[2].u, 0.75f);
    EXPECT_FLOAT_EQ(list.vertices[2].v, 0.75f);
    EXPECT_EQ(lines[3], "Draw UI/Text tex=GlyphAtlas n=24 stencil=0 label") << "four glyphs, the space draws nothing";
    text->outlineWidth = 2;
    EXPECT_EQ(Draw()[3], "Draw UI/Text tex=GlyphAtlas n=48 stencil=0 label") << "an outline quad under each glyph";
    text->gradient = true;
    text->gradientTop = {1, 0, 0, 1};
    text->gradientBottom = {0, 0, 1, 1};
    // Removes the outline quads, so that vertex 4, right after the four of the raw image, belongs
    // to the first glyph itself.
    text->outlineWidth = 0;
    Draw();
    const DrawList& g = backend.last();
    // The first glyph's quad: top-left, top-right, bottom-right, bottom-left.
    EXPECT_EQ(g.vertices[4].color, (Color32{255, 0, 0, 255}));
    EXPECT_EQ(g.vertices[5].color, (Color32{255, 0, 0, 255}));
    EXPECT_EQ(g.vertices[6].color, (Color32{0, 0, 255, 255}));
    EXPECT_EQ(g.vertices[7].color, (Color32{0, 0, 255, 255}));
    // Y grows upwards, and a glyph's quad starts at its top-left corner, unlike an image's, which
    // starts at the bottom-left.
    EXPECT_GT(g.vertices[4].y, g.vertices[6].y);
}

TEST_F(Scene, RichTextTagsColourTheirGlyphsAndAreNotDrawn) {
    Node* canvas = Canvas("C");
    Node* label = engine.CreateNode("label", canvas);
    label->AddComponent<RectTransform>()->sizeDelta = {400, 100};
    auto* text = label->AddComponent<Text>();
    text->text = "<color=red>A</color>B";
    text->fontSize = 30;
    auto lines = Draw();
    ASSERT_EQ(lines.size(), 3u);
    // Only A and B make quads. The colour sits in the vertices, so a change of colour does not
    // split the batch.
    EXPECT_EQ(lines[2], "Draw UI/Text tex=GlyphAtlas n=12 stencil=0 label");
    EXPECT_EQ(backend.last().vertices[0].color, (Color32{255, 0, 0, 255}));
    EXPECT_EQ(backend.last().vertices[4].color, (Color32{255, 255, 255, 255}));
    text->richText = false;
    // The opening tag has 11 characters and the closing one 8, with A and B 21 in all, times six
    // indices.
    EXPECT_EQ(Draw()[2], "Draw UI/Text tex=GlyphAtlas n=126 stencil=0 label") << "without rich text the 21 characters show";
}

TEST_F(Scene, TextsAreRasterisedAtTheSizeTheyShowOnScreen) {
    auto glyphHeight = [&](Vec2 canvasPixels, int fontSize) {
        // An engine for each call, so that the list holds this one label and nothing of the
        // fixture's scene.
        Engine local;
        Node* canvas = local.CreateNode("C");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<cove::Canvas>()->size = canvasPixels;
        auto* scaler = canvas->AddComponent<CanvasScaler>();
        scaler->referenceResolution = {1080, 1920};
        Node* label = local.CreateNode("label", canvas);
        label->AddComponent<RectTransform>()->sizeDelta = {600, 200};
        auto* text = label->AddComponent<Text>();
        text->text = "H";
        text->fontSize = fontSize;
        DrawList list;
        DrawListBuilder().Build(local, BuildOptions{}, list);
        // (on screen, in the atlas) in pixels
        if (list.vertices.size() != 4) return std::make_pair(-1.0f, -1.0f);
        // Vertex 0 is the glyph's top-left corner and vertex 3 its bottom-left, so the differences
        // are the quad's height on the screen and in the atlas.
        return std::make_pair(list.vertices[0].y - list.vertices[3].y,
                              (list.vertices[0].v - list.vertices[3].v) * 1024);
    };
    auto doubled = glyphHeight({2160, 3840}, 20);  // two screen pixels per unit
    auto plain = glyphHeight({1080, 1920}, 40);
    // Two builds without a single quad would both give -1 and compare as equal; this check rules
    // that out.
    ASSERT_GT(plain.first, 0);
    EXPECT_NEAR(doubled.first, plain.first, 1.0f);
    EXPECT_NEAR(doubled.second, plain.second, 0.01f) << "a 20-unit text at scale 2 is rasterised as a 40-pixel glyph";
}

// A full-stretch image under `parent`.
Node* Fill(Engine& engine, const std::string& name, Node* parent) {
    Node* n = engine.CreateNode(name, parent);
    auto* rt = n->AddComponent<RectTransform>();
    // Anchors in opposite corners with no extra size make the image as large as its parent,
    // whatever that is, so its vertices show the size the canvas was laid out at.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    n->AddComponent<Image>();
    return n;
}

// The draws' labels of each pass: "screen", or the name of the render texture drawn into.
std::map<std::string, std::vector<std::string>> LabelsByPass(const DrawList& list) {
    std::map<std::string, std::vector<std::string>> out;
    std::string pass = "screen";
    for (const DrawCommand& c : list.commands) {
        // A target holds for all draws up to the next SetTarget; one without a texture is the
        // screen.
        if (c.type == CommandType::SetTarget) pass = c.texture ? c.texture->name() : "screen";
        if (c.type == CommandType::Draw) out[pass].push_back(c.label);
    }
    return out;
}

// Where a root canvas is drawn, by its render mode and its camera: into the
// camera's texture only when the camera has one and the mode is not the
// overlay; nowhere when that camera is off or its target is a plain texture.
TEST_F(Scene, ACanvasTiedToATargetCameraIsDrawnIntoItsTextureAndNotOnTheScreen) {
    enum CameraKind { NoCamera, ToScreen, ToTexture, ToTextureDisabled, ToPlainTexture };
    struct Case {
        const char* what;
        int mode;
        CameraKind camera;
        bool inTexture, onScreen;
    };
    const Case cases[] = {
        {"overlay, camera with a texture", cove::Canvas::ScreenSpaceOverlay, ToTexture, false, true},
        {"camera mode, no camera", cove::Canvas::ScreenSpaceCamera, NoCamera, false, true},
        {"camera mode, a camera drawing to the screen", cove::Canvas::ScreenSpaceCamera, ToScreen, false,
         true},
        {"camera mode, a camera with a texture", cove::Canvas::ScreenSpaceCamera, ToTexture, true, false},
        {"world mode, a camera with a texture", cove::Canvas::WorldSpace, ToTexture, true, false},
        {"camera mode, that camera disabled", cove::Canvas::ScreenSpaceCamera, ToTextureDisabled, false,
         false},
        {"camera mode, a plain texture as target", cove::Canvas::ScreenSpaceCamera, ToPlainTexture, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* screenCanvas = Canvas("Screen");
        // Both images need textures of their own, or "cell" would merge into "screenImage" on the
        // screen and its label would be lost.
        Unbatch(Fill(engine, "screenImage", screenCanvas));
        Node* grid = Canvas("Grid");
        Unbatch(Fill(engine, "cell", grid));
        Node* camNode = engine.CreateNode("GridCamera");
        auto* camera = camNode->AddComponent<Camera>();
        // The disabled camera gets a texture as well, so that being off is all that sets it apart
        // from the case that draws.
        if (c.camera == ToTexture || c.camera == ToTextureDisabled)
            camera->targetTexture = Texture::CreateRenderTexture("RT", 64, 32);
        if (c.camera == ToPlainTexture)
            camera->targetTexture = std::make_shared<Texture>("plain", 1, 1, std::vector<uint8_t>(4, 255));
        camera->SetEnabled(c.camera != ToTextureDisabled);
        auto* gridCanvas = grid->GetComponent<cove::Canvas>();
        gridCanvas->renderMode = c.mode;
        if (c.camera != NoCamera) gridCanvas->worldCamera = camera;
        Draw();
        auto passes = LabelsByPass(backend.last());
        std::vector<std::string> screen{"screenImage"};
        if (c.onScreen) screen.push_back("cell");
        // operator[] adds an empty entry for a pass that is not in the list, so a missing "RT"
        // pass compares equal to an empty vector.
        EXPECT_EQ(passes["screen"], screen);
        EXPECT_EQ(passes["RT"], c.inTexture ? std::vector<std::string>{"cell"} : std::vector<std::string>{});
        // The cases share one engine; nodes left behind would draw again in the next one.
        for (Node* n : {screenCanvas, grid, camNode}) engine.DestroyImmediate(n);
    }
}

// Target cameras draw before the screen, in ascending depth, each into its
// texture cleared with its background colour, its canvases laid out in the
// texture's pixels (a size of the canvas's own is overruled); the screen's
// draws then sample the textures.
TEST_F(Scene, TargetCamerasDrawFirstInDepthOrderAtTheirTexturesSize) {
    // Ties a new canvas to a new camera that draws into the texture, and returns the canvas so
    // that its size can be checked after drawing. Canvas() gives it 1080 x 1920, which the texture
    // has to overrule.
    auto tie = [&](const std::string& name, float depth, std::shared_ptr<Texture> texture, Color background) {
        auto* camera = engine.CreateNode(name + "Camera")->AddComponent<Camera>();
        camera->depth = depth;
        camera->backgroundColor = background;
        camera->targetTexture = std::move(texture);
        Node* canvas = Canvas(name + "Canvas");
        auto* c = canvas->GetComponent<cove::Canvas>();
        c->renderMode = cove::Canvas::ScreenSpaceCamera;
        c->worldCamera = camera;
        Fill(engine, name, canvas);
        return c;
    };
    auto a = Texture::CreateRenderTexture("A", 64, 32);
    auto b = Texture::CreateRenderTexture("B", 16, 8);
    Node* screen = Canvas("Screen");
    Node* shown = engine.CreateNode("shown", screen);
    shown->AddComponent<RectTransform>()->sizeDelta = {100, 100};
    shown->AddComponent<RawImage>()->texture = a;
    // Made first but with the greater depth, so the order of the passes cannot come from the order
    // of creation.
    cove::Canvas* late = tie("b", 2, b, {0, 0, 1, 0});
    cove::Canvas* early = tie("a", 1, a, {1, 0, 0, 0.5f});
    EXPECT_EQ(Draw(), (std::vector<std::string>{
                          "SetTarget tex=A 64x32", "Clear", "Draw UI/Default tex=white n=6 stencil=0 a",
                          "SetTarget tex=B 16x8", "Clear", "Draw UI/Default tex=white n=6 stencil=0 b",
                          "SetTarget 0", "Clear", "Draw UI/Default tex=A n=6 stencil=0 shown"}));
    const DrawList& list = backend.last();
    // Each texture pass takes three commands (target, clear, draw), so the clears are at 1 and 4.
    EXPECT_EQ(list.commands[1].clearColor, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(list.commands[4].clearColor, (Color{0, 0, 1, 0}));
    float maxX = 0, maxY = 0;
    // The vertices of all passes share one array, so the draw's own are reached through its six
    // indices.
    for (uint32_t i = list.commands[2].firstIndex; i < list.commands[2].firstIndex + 6; ++i) {
        maxX = std::max(maxX, list.vertices[list.indices[i]].x);
        maxY = std::max(maxY, list.vertices[list.indices[i]].y);
    }
    EXPECT_EQ((Vec2{maxX, maxY}), (Vec2{64, 32})) << "the canvas fills the texture";
    // The canvases report the textures' sizes after drawing, in place of the 1080 x 1920 they were
    // given.
    EXPECT_EQ(early->PixelSize(), (Vec2{64, 32}));
    EXPECT_EQ(late->Size(), (Vec2{16, 8}));
}

TEST_F(Scene, ReadBacksOfTheNullBackendArriveWithTheTargetsSize) {
    DrawList list;
    list.width = 64;
    list.height = 32;
    // Target 0 is the screen, so the first one added is 1, as the described blit shows.
    int small = list.AddTarget(8, 4);
    list.Blit(0, small, Material::Create("Custom/Blur/BlurEffect"), 0);
    ReadBackImage got;
    list.ReadBack(small, [&](ReadBackImage image) { got = std::move(image); });
    backend.Execute(list);
    EXPECT_EQ(got.width, 8);
    EXPECT_EQ(got.height, 4);
    // The read-back has the size of the target read, 8 x 4 with four bytes a pixel, and not the
    // list's 64 x 32.
    EXPECT_EQ(got.rgba.size(), 8u * 4 * 4);
    EXPECT_EQ(backend.Describe()[0], "Blit 0->1 Custom/Blur/BlurEffect pass 0");
}

}  // namespace
}  // namespace cove::render
