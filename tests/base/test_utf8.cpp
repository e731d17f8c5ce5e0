#include <gtest/gtest.h>

#include "base/utf8.h"

namespace cove {
namespace {

using namespace std::string_literals;

TEST(Utf8, DecodesTextByItsByteOrderMark) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBFkey", "key"},
        {"\xFF\xFE" "a\0\xE9\0"s, "a\xC3\xA9"},
        {"\xFE\xFF\0a\0\xE9"s, "a\xC3\xA9"},
        {"\xFF\xFE\0\0" "a\0\0\0\x00\xF6\x01\0"s, "a\xF0\x9F\x98\x80"},
        {"\0\0\xFE\xFF\0\0\0a"s, "a"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE4\xBD", "cut \xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is invalid
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, utf8::DecodeText(c.bytes)) << c.bytes;
}

// The decoder skips ASCII in words: each invalid case after ASCII runs of
// every length around the word sizes, and with more text after it, must
// come out as it does alone.
TEST(Utf8, InvalidSequencesAfterAsciiRunsOfAnyLength) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xE4\xBD", "\xEF\xBF\xBD"},
        {"\xE4\xBDx", "\xEF\xBF\xBDx"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\xA9\xE9", "\xC3\xA9\xEF\xBF\xBD"},
        {"\xEF\xBF\xBD\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        for (size_t run = 0; run <= 34; ++run) {
            const std::string ascii(run, 'a');
            EXPECT_EQ(ascii + c.text, utf8::DecodeText(ascii + c.bytes)) << run << " " << c.bytes;
            EXPECT_EQ(ascii + c.text + ascii, utf8::Sanitize(ascii + c.bytes + ascii)) << run << " " << c.bytes;
            EXPECT_FALSE(utf8::IsValid(ascii + c.bytes + ascii)) << run << " " << c.bytes;
        }
    }
    EXPECT_TRUE(utf8::IsValid(std::string(40, 'a') + "\xF0\x9F\x98\x80" + std::string(17, 'b')));
}

TEST(Utf8, AsciiReencodingReplacesEachCharacterOutsideAsciiOnce) {
    EXPECT_EQ("abc", utf8::ToAsciiLossy("abc"));
    EXPECT_EQ("a?b", utf8::ToAsciiLossy("a\xC3\xA9" "b"));
    EXPECT_EQ("??", utf8::ToAsciiLossy("\xE4\xBD\xA0\xE5\xA5\xBD"));
    EXPECT_EQ("x?y", utf8::ToAsciiLossy("x\xF0\x9F\x98\x80y"));
    EXPECT_EQ("?a", utf8::ToAsciiLossy("\xFF" "a"));
}

TEST(Utf8, RoundTripsThroughUtf16AndCountsUnits) {
    const std::string text = "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80";
    EXPECT_EQ(text, utf8::FromUtf16(utf8::ToUtf16(text)));
    EXPECT_EQ(5u, utf8::Utf16Length(text));
    EXPECT_EQ(4u, utf8::ToUtf32(text).size());
    EXPECT_EQ("\xEF\xBF\xBD", utf8::FromUtf16(u"\xD800"));
    EXPECT_TRUE(utf8::IsValid(text));
    EXPECT_FALSE(utf8::IsValid("\xC0\xAF"));
}

}  // namespace
}  // namespace cove
