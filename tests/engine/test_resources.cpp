#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <zlib.h>

#include "engine/image_decode.h"
#include "engine/resources.h"
#include "engine/texture.h"
#include "tests/engine/probe.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

std::string EncodePng(int w, int h, const std::vector<uint8_t>& rgba) {
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

class BuiltinResources : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFileBytes(pkg / "Config/record_list.bytes", "cipher text");
        test::WriteFileBytes(pkg / "Config/item.txt", "plain table");
        test::WriteFileBytes(
            pkg / "Prefabs/UIRoot.prefab",
            R"({ "root": { "name": "UIRoot", "components": [ { "type": "Probe", "fields": { "label": "root" } } ],
                                  "children": [ { "name": "TopLayer" } ] } })");
        test::WriteFileBytes(pkg / "Prefabs/Broken.prefab",
                             R"({ "root": { "name": "B", "components": [ { "type": "Nope" } ] } })");
        // A 2x1 image: red, then half-transparent blue.
        test::WriteFileBytes(pkg / "Textures/dot.png", EncodePng(2, 1, {255, 0, 0, 255, 0, 0, 255, 128}));
        test::WriteFileBytes(pkg / "Textures/fake.png", "not an image");
        test::WriteFileBytes(base / "outside.txt", "must not load");
    }
    test::TempDir base;
    const std::filesystem::path pkg = base.path() / "pkg";  // the package folder; base holds a file beside it
};

TEST_F(BuiltinResources, TextsLoadByExtensionlessPathAnyCase) {
    Resources res(pkg);
    EXPECT_EQ(res.LoadText("Config/record_list"), "cipher text");
    EXPECT_EQ(res.LoadText("config/ITEM"), "plain table");
    EXPECT_EQ(res.LoadText("Config/none"), std::nullopt);
    EXPECT_EQ(res.LoadText("Config/item.txt"), std::nullopt) << "paths carry no extension";
}

TEST_F(BuiltinResources, PathsThatClimbOutOfTheFolderAreRefused) {
    Resources res(pkg);
    EXPECT_EQ(res.LoadText("../outside"), std::nullopt);
    EXPECT_EQ(res.LoadText("Config/../../outside"), std::nullopt);
    EXPECT_EQ(res.LoadText((base.path() / "outside").string()), std::nullopt);
}

TEST_F(BuiltinResources, TemplatesInstantiateIntoTheSceneAndAreCached) {
    Engine engine;
    Resources res(pkg);
    const Node* tmpl = res.LoadTemplate("prefabs/uiroot");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(res.LoadTemplate("Prefabs/UIRoot"), tmpl);
    EXPECT_FALSE(tmpl->GetComponent<test::Probe>()->Awoken()) << "a template stays inert";

    Node* parent = engine.CreateNode("Entity");
    Node* a = res.InstantiateTemplate(engine, "Prefabs/UIRoot", parent);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parent(), parent);
    EXPECT_TRUE(a->GetComponent<test::Probe>()->Awoken());
    EXPECT_EQ(a->GetComponent<test::Probe>()->label, "root");
    EXPECT_NE(a->Find("TopLayer"), nullptr);

    test::ConsoleCapture console;
    EXPECT_EQ(res.InstantiateTemplate(engine, "Prefabs/Broken"), nullptr);
    EXPECT_EQ(res.InstantiateTemplate(engine, "Prefabs/Missing"), nullptr);
    EXPECT_EQ(engine.Roots().size(), 1u);
    EXPECT_TRUE(console.Contains("component Nope: unknown component type"));
}

TEST_F(BuiltinResources, TexturesAndSpritesDecodeFromImageFiles) {
    Resources res(pkg);
    auto tex = res.LoadTexture("Textures/dot");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->height(), 1);
    EXPECT_EQ(tex->GetPixel(0, 0), (Color{1, 0, 0, 1}));
    EXPECT_NEAR(tex->GetPixel(1, 0).a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(tex->GetPixel(5, 5), (Color{0, 0, 0, 0}));

    auto sprite = res.LoadSprite("textures/DOT");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture(), tex);
    EXPECT_EQ(sprite->rect(), (Rect{0, 0, 2, 1}));
    EXPECT_EQ(sprite->name(), "dot");

    test::ConsoleCapture console;
    EXPECT_EQ(res.LoadTexture("Textures/fake"), nullptr);
    EXPECT_TRUE(console.Contains("Texture 'fake': not a readable PNG or JPEG image"));
}

// A picture whose header claims more pixels than a texture may hold is
// refused before anything is allocated (a few damaged bytes must not ask for
// gigabytes); the limits themselves still decode.
TEST(TextureDecode, RefusesPicturesLargerThanATextureMayBe) {
    auto header = [](uint32_t w, uint32_t h) {
        std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        for (uint32_t v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
        png += std::string("\x08\x06\0\0\0", 5);
        return png + std::string(4, '\0');  // the chunk's check value, which the size check does not need
    };
    struct Case {
        uint32_t w, h;
        const char* line;  // sizes past the decoder's own limit read as no picture at all
    };
    for (const Case c : {Case{8193, 1, "is larger than a texture may be"},
                         Case{8192, 8192, "is larger than a texture may be"},
                         Case{40000, 40000, "not a readable PNG or JPEG image"},
                         Case{1, 1u << 30, "not a readable PNG or JPEG image"}}) {
        test::ConsoleCapture console;
        EXPECT_EQ(Texture::Decode(header(c.w, c.h), "huge"), nullptr) << c.w << "x" << c.h;
        EXPECT_TRUE(console.Contains(c.line)) << c.w << "x" << c.h;
    }
    const std::vector<uint8_t> wide(static_cast<size_t>(Texture::kMaxSide) * 4, 255);
    auto edge = Texture::Decode(EncodePng(Texture::kMaxSide, 1, wide), "edge");
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->width(), Texture::kMaxSide);
}

// A render texture has a size and no CPU pixels: reading it gives
// transparency, its memory is counted as the renderer's picture, and sizes a
// texture may not have are refused with the reason.
TEST(RenderTexture, HasASizeButNoCpuPixelsAndRefusesImpossibleSizes) {
    auto rt = Texture::CreateRenderTexture("mask", 64, 32);
    ASSERT_NE(rt, nullptr);
    EXPECT_TRUE(rt->isRenderTexture());
    EXPECT_EQ(rt->width(), 64);
    EXPECT_EQ(rt->height(), 32);
    EXPECT_TRUE(rt->pixels().empty());
    EXPECT_EQ(rt->GetPixel(3, 3), (Color{0, 0, 0, 0}));
    EXPECT_EQ(rt->NativeBytes(), 64u * 32 * 4);
    EXPECT_FALSE(Texture("plain", 1, 1, std::vector<uint8_t>(4, 255)).isRenderTexture());
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{0, 8}, Case{8, 0}, Case{-1, 8}, Case{Texture::kMaxSide + 1, 1},
                         Case{Texture::kMaxSide, Texture::kMaxSide}}) {
        test::ConsoleCapture console;
        EXPECT_EQ(Texture::CreateRenderTexture("bad", c.w, c.h), nullptr) << c.w << "x" << c.h;
        EXPECT_TRUE(console.Contains("RenderTexture 'bad': " + std::to_string(c.w) + "x" +
                                     std::to_string(c.h) + " is not a size a texture may have"));
    }
    EXPECT_NE(Texture::CreateRenderTexture("edge", Texture::kMaxSide, 1), nullptr);
}

// A picture of one pixel whose compressed stream inflates far past what the
// pixel needs fails once the decoder's buffer passes the bound, instead of
// growing with the stream.
TEST(TextureDecode, StopsAStreamThatInflatesPastTheBound) {
    auto chunk = [](std::string_view type, const std::string& body) {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((body.size() >> shift) & 0xFF);
        std::string typed = std::string(type) + body;
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
        out += typed;
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
        return out;
    };
    const std::string raw(image::kMaxAllocation + (size_t{16} << 20), '\0');
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    ASSERT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9));
    packed.resize(packedSize);
    const std::string ihdr("\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 13);
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", "");
    test::ConsoleCapture console;
    EXPECT_EQ(Texture::Decode(png, "bomb"), nullptr);
    EXPECT_TRUE(console.Contains("Texture 'bomb': not a readable PNG or JPEG image"));
}

// A JPEG whose Huffman table claims more than 256 codes is refused (a decoder
// that trusted the count would write the codes past its tables).
TEST(TextureDecode, RefusesAJpegHuffmanTableOfTooManyCodes) {
    std::string jpeg;
    const std::vector<uint8_t> rgba(8 * 8 * 4, 200);
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
        },
        &jpeg, 8, 8, 4, rgba.data(), 90);
    ASSERT_NE(Texture::Decode(jpeg, "fine"), nullptr);
    const size_t table = jpeg.find("\xFF\xC4");
    ASSERT_NE(table, std::string::npos);
    for (size_t i = 0; i < 16; ++i) jpeg[table + 5 + i] = static_cast<char>(0xFF);  // 16 x 255 codes
    test::ConsoleCapture console;
    EXPECT_EQ(Texture::Decode(jpeg, "damaged"), nullptr);
    EXPECT_TRUE(console.Contains("Texture 'damaged': not a readable PNG or JPEG image ("));
}

}  // namespace
}  // namespace cove
