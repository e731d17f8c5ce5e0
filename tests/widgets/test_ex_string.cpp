#include <gtest/gtest.h>

#include "widgets/ex_string.h"

namespace cove {
namespace {

using namespace std::string_literals;

struct EscapeCase {
    std::string input;
    std::string expected;
};

TEST(ExString, ToEscapeStrEscapesQuotesControlsAndBackslashOnce) {
    const EscapeCase cases[] = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {R"(a\b)", R"(a\\b)"},
        {R"(say "hi" it's)", R"(say \"hi\" it\'s)"},
        {"l1\nl2\tt\rr", R"(l1\nl2\tt\rr)"},
        {"\b\f\a\v", R"(\b\f\a\v)"},
        {"nul\0end"s, R"(nul\0end)"},
        // The backslashes that the later replacements insert are not doubled.
        {"\\\"\n", R"(\\\"\n)"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\x01\x1b", "\x01\x1b"},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(Ex_String::ToEscapeStr(c.input), c.expected) << c.input;
}

TEST(ExString, ToLiteralStrGivesPureAsciiWithUnicodeEscapes) {
    const EscapeCase cases[] = {
        {"", ""},
        {"\t\xC3\xA9\"", R"(\t\u00e9\")"},
        {"a\\b 'q' ~", R"(a\\b \'q\' ~)"},
        {"\0\a\b\t\n\v\f\r"s, R"(\0\a\b\t\n\v\f\r)"},
        {"\x01\x1f\x7f", R"(\u0001\u001f\u007f)"},
        {"\xE4\xB8\xAD", R"(\u4e2d)"},
        // Outside the Basic Multilingual Plane: two UTF-16 code units.
        {"\xF0\x9F\x98\x80", R"(\ud83d\ude00)"},
        // An invalid byte reads as the replacement character.
        {"\xFF", R"(\ufffd)"},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(Ex_String::ToLiteralStr(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace cove
