#include <gtest/gtest.h>

#include "render/text_layout.h"

namespace cove::render {
namespace {

TEST(FontSet, FallsBackPerCharacterToTheCjkFace) {
    FontSet& fonts = FontSet::Default();
    ASSERT_EQ(fonts.faceCount(), 2u) << "DejaVu Sans and WenQuanYi Micro Hei are installed";
    EXPECT_EQ(fonts.FaceFor(U'A'), 0);
    EXPECT_EQ(fonts.FaceFor(U'Ж'), 0);
    EXPECT_EQ(fonts.FaceFor(U'登'), 1);
    EXPECT_EQ(fonts.FaceFor(U'录'), 1);
    std::u32string mixed = U"Go 登录";
    auto glyphs = fonts.Shape(mixed, 0, mixed.size(), 20);
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(glyphs[0].face, 0);
    EXPECT_EQ(glyphs[3].face, 1);
    EXPECT_EQ(glyphs[3].cluster, 3u);
    for (const ShapedGlyph& g : glyphs) EXPECT_NE(g.glyph, 0u) << "no missing-glyph boxes";
}

TEST(FontSet, LoadReportsAMissingFile) {
    FontSet fonts;
    std::string error;
    EXPECT_FALSE(fonts.Load({"/nonexistent/font.ttf"}, &error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
}

TEST(TextLayout, WidthsGrowWithTextAndSize) {
    TextLayout layout;
    float one = layout.MeasureWidth("Login", 20);
    EXPECT_GT(one, 20);
    EXPECT_NEAR(layout.MeasureWidth("Login", 40), 2 * one, 2);
    EXPECT_GT(layout.MeasureWidth("LoginLogin", 20), 1.9f * one);
    EXPECT_EQ(layout.MeasureWidth("", 20), 0);
    // A CJK character is about one em wide.
    EXPECT_NEAR(layout.MeasureWidth("登", 30), 30, 3);
}

TEST(TextLayout, CharactersThatFitCountCodePoints) {
    TextLayout layout;
    struct Case {
        const char* text;
        float widthInEms;
        size_t fit;
    };
    const Case cases[] = {
        {"登录游戏", 2.5f, 2},   // three bytes per character, one em each
        {"登录游戏", 10, 4},
        {"登录游戏", 0.5f, 0},
        {"", 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout.CharactersThatFit(c.text, 20, c.widthInEms * 20), c.fit) << c.text << " " << c.widthInEms;
    float abc = layout.MeasureWidth("abc", 20);
    EXPECT_EQ(layout.CharactersThatFit("abcdef", 20, abc), 3u) << "exactly the width of three fits three";
}

TEST(TextLayout, BreaksAtSpacesBetweenCjkAndInsideLongWords) {
    TextLayout layout;
    TextSettings s;
    s.fontSize = 20;
    s.height = 1000;
    s.width = layout.MeasureWidth("hello world", 20) - 1;
    auto r = layout.Layout("hello world", s);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].endCharacter, 5u);
    EXPECT_EQ(r.lines[1].firstCharacter, 6u) << "the space is dropped at the break";

    s.width = 2.5f * 20;
    r = layout.Layout("登录游戏开始", s);
    ASSERT_EQ(r.lines.size(), 3u) << "two CJK characters per line";
    EXPECT_EQ(r.lines[1].firstCharacter, 2u);

    s.width = layout.MeasureWidth("abc", 20);
    r = layout.Layout("abcdefgh", s);
    ASSERT_EQ(r.lines.size(), 3u) << "a word longer than the line is cut";
    EXPECT_EQ(r.lines[0].endCharacter, 3u);

    s.width = 1000;
    r = layout.Layout("one\ntwo\n\nfour", s);
    EXPECT_EQ(r.lines.size(), 4u) << "line feeds end lines, an empty line counts";
    s.wrap = false;
    s.width = 10;
    r = layout.Layout("no wrapping here", s);
    EXPECT_EQ(r.lines.size(), 1u);
    EXPECT_GT(r.preferredWidth, 10);
}

TEST(TextLayout, AlignsLinesInTheRectangle) {
    TextLayout layout;
    TextSettings s;
    s.fontSize = 20;
    s.width = 300;
    s.height = 100;
    float w = layout.MeasureWidth("Hi", 20);
    struct Case {
        int alignment;
        float x;
    };
    for (Case c : {Case{0, 0}, Case{1, (300 - w) / 2}, Case{2, 300 - w}, Case{4, (300 - w) / 2}, Case{8, 300 - w}}) {
        s.alignment = c.alignment;
        auto r = layout.Layout("Hi", s);
        ASSERT_FALSE(r.glyphs.empty());
        EXPECT_NEAR(r.glyphs[0].x, c.x, 0.5) << "alignment " << c.alignment;
    }
    s.alignment = 0;
    float upper = layout.Layout("Hi", s).lines[0].baseline;
    s.alignment = 3;
    float middle = layout.Layout("Hi", s).lines[0].baseline;
    s.alignment = 6;
    float lower = layout.Layout("Hi", s).lines[0].baseline;
    EXPECT_GT(upper, middle);
    EXPECT_GT(middle, lower);
    EXPECT_GT(lower, 0) << "the baseline stays above the bottom";
}

TEST(TextLayout, TruncatesLinesBelowTheRectangle) {
    TextLayout layout;
    TextSettings s;
    s.fontSize = 20;
    s.width = 1000;
    float line = FontSet::Default().Metrics(20).lineHeight;
    s.height = line * 2.5f;
    auto r = layout.Layout("1\n2\n3\n4", s);
    EXPECT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.charactersShown, 3u) << "\"1\\n2\" shows";
    EXPECT_NEAR(r.preferredHeight, line * 4, 0.01);
    s.truncate = false;
    EXPECT_EQ(layout.Layout("1\n2\n3\n4", s).lines.size(), 4u);
}

TEST(TextLayout, BestFitPicksTheLargestSizeThatFits) {
    TextLayout layout;
    TextSettings s;
    s.bestFit = true;
    s.minSize = 8;
    s.maxSize = 60;
    s.wrap = false;
    s.width = layout.MeasureWidth("Start the game", 30);
    s.height = 200;
    auto r = layout.Layout("Start the game", s);
    EXPECT_GE(r.fontSize, 29);
    EXPECT_LE(r.fontSize, 30);
    s.width = 1;
    EXPECT_EQ(layout.Layout("Start the game", s).fontSize, 8) << "nothing fits: the smallest size";
    s.width = 10000;
    EXPECT_EQ(layout.Layout("Start the game", s).fontSize, 60);
}

}  // namespace
}  // namespace cove::render

#include "render/rich_text.h"

namespace cove::render {
namespace {

TEST(RichText, TagsLeaveTheTextAndColourTheirCodePoints) {
    RichText r = ParseRichText("<color=green>根据</color>x<color=#FF000080>a<b>b</b></color><size=40>c</size>");
    EXPECT_EQ(r.plain, "根据xabc");
    ASSERT_EQ(r.color.size(), 6u) << "one entry per code point";
    EXPECT_EQ(r.color[0], (Color{0, 0.5f, 0, 1}));
    EXPECT_EQ(r.color[1], (Color{0, 0.5f, 0, 1}));
    EXPECT_FALSE(r.color[2]);
    ASSERT_TRUE(r.color[3]);
    EXPECT_NEAR(r.color[3]->a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(r.color[4], r.color[3]) << "bold inside a colour keeps it";
    EXPECT_FALSE(r.color[5]);
}

TEST(RichText, UnknownAndMalformedTagsShowAsTheyAre) {
    struct Case {
        const char* in;
        const char* plain;
    };
    const Case cases[] = {
        {"a < b", "a < b"},
        {"<color=nope>x</color>", "<color=nope>x"},
        {"<color=#12>x", "<color=#12>x"},
        {"<u>x</u>", "<u>x</u>"},
        {"<size=>x", "<size=>x"},
        {"</color>x", "x"},
        {"<color=red>unclosed", "unclosed"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRichText(c.in).plain, c.plain) << c.in;
    EXPECT_EQ(ParseColorValue("#00FF00"), (Color{0, 1, 0, 1}));
    EXPECT_EQ(ParseColorValue("white"), (Color{1, 1, 1, 1}));
    EXPECT_FALSE(ParseColorValue("#GG0000"));
}

}  // namespace
}  // namespace cove::render
