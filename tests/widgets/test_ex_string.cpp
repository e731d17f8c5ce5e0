/*
 * Checks text helpers for escaping, file path characters, digests, Base64, XOR and e-mail
 * addresses, nearly all through tables of inputs and expected results. Non-ASCII inputs are
 * spelled as UTF-8 bytes, which lets the tables hold invalid sequences too. The helpers take whole
 * strings and share no state, so the tests need no fixture; a console capture is used just where
 * an error message is expected.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "tests/support/test_support.h"
#include "widgets/ex_string.h"

namespace cove {
namespace {

using namespace std::string_literals;

struct EscapeCase {
    std::string input;
    std::string expected;
};

// The result keeps non-ASCII text and control characters without a short escape, such as 0x1b, as
// they are. Inputs with a NUL need the s suffix, since a plain literal would end there. Backslash,
// quote and newline, three characters, become six: each gets exactly one backslash in front.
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

// Here each character outside printable ASCII is escaped, as four lowercase hex digits if it has
// no short form; 0x7f is escaped while ~ just below it stays. U+1F600 less 0x10000 is 0xF600,
// whose upper and lower ten bits give d83d and de00.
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

TEST(ExString, FilePathCharactersAndTheValidRunLeftOfAnIndex) {
    for (char32_t c : {U'0', U'9', U'A', U'Z', U'a', U'z', U'.', U'/', U'\\', U'_'})
        EXPECT_TRUE(Ex_String::IsValidCharInFilePath(c)) << static_cast<int>(c);
    for (char32_t c : {U' ', U'-', U':', U'~', U'\0', U'\u00e9', U'\u4e2d'})
        EXPECT_FALSE(Ex_String::IsValidCharInFilePath(c)) << static_cast<int>(c);
    struct Case {
        std::string text;
        int idx;
        int expected;
    };
    // The result is the length of the run that ends just before the index. In "a b_c.png" the
    // space is at 1, so from 9 the run covers positions 2 to 8, which is 7, and from 2 it is 0. An
    // index of zero or below gives 0.
    const Case cases[] = {
        {"a b_c.png", 9, 7},   {"a b_c.png", 1, 1}, {"a b_c.png", 2, 0},  {"a b_c.png", 0, 0},
        {"a b_c.png", -3, 0},  {"", 4, 0},          {"a b_c.png", 99, 7},  // past the end: from the end
        {"\xC3\xA9x/y", 4, 3},                                             // positions count characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Ex_String::IndexValidToLeft(c.text, c.idx)) << c.text << " " << c.idx;
}

TEST(ExString, DigestsAndBase64) {
    // An empty text has no digest: the result is nullopt, not the MD5 of zero bytes.
    EXPECT_EQ(std::nullopt, Ex_String::MD5String(""));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Ex_String::MD5String("abc"));
    EXPECT_EQ("caf\xC3\xA9", Ex_String::Base64ToString(base64::Encode("caf\xC3\xA9")));
    EXPECT_EQ("a\xEF\xBF\xBD", Ex_String::Base64ToString(base64::Encode("a\xFF")))
        << "invalid UTF-8 as U+FFFD";
    // Text that is not Base64 gives nullopt and logs one error, unlike decoded bytes that are
    // merely invalid UTF-8.
    test::ConsoleCapture console;
    EXPECT_EQ(std::nullopt, Ex_String::Base64ToString("not base64!"));
    EXPECT_EQ(1u, console.Messages(ConsoleMessageType::Error).size());
}

TEST(ExString, XorTwiceWithTheSameKeyGivesTheTextBack) {
    struct Case {
        std::string text, key;
    };
    const Case cases[] = {
        {"hello", "k"},
        {"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", "key"},
        {"plain", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},  // a non-ASCII key: results outside Unicode
        {"\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80"},   // U+10FFFF ^ U+10000
        {"same", "same"},                           // NULs in between
        {"", "key"},
    };
    for (const Case& c : cases) {
        std::string once = Ex_String::GetXOR(c.text, c.key);
        // An empty text stays empty, so it cannot differ from its result.
        if (!c.text.empty()) {
            EXPECT_NE(c.text, once) << c.text;
        }
        EXPECT_EQ(c.text, Ex_String::GetXOR(once, c.key)) << c.text;
    }
    // The key repeats over the text: 0x61 ^ 0x6a = 0x0b, 0x62 ^ 0x6c = 0x0e, 0x63 ^ 0x6a = 0x09.
    EXPECT_EQ(std::string("\x0B\x0E\x09", 3), Ex_String::GetXOR("abc", "jl")) << "a ^ j, b ^ l, c ^ j";
    EXPECT_EQ("\xC3\xA9", Ex_String::GetXOR("\xC3\xA9", "")) << "no key: unchanged";
    // Equal characters cancel to NUL, and the result keeps all four of them, so its length must
    // not be taken from a terminator.
    EXPECT_EQ(std::string(4, '\0'), Ex_String::GetXOR("same", "same"));
}

TEST(ExString, EmailAddresses) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The domain needs a dot with something on both sides, and neither part may have an empty
    // piece between dots. The whole text has to match, so even a single trailing newline fails.
    const Case cases[] = {
        {"a@b.com", true},
        {"first.last@mail.example.org", true},
        {"x-y_z@d-1.io", true},
        {"\xE7\x94\xA8\xE6\x88\xB7@\xE4\xBE\x8B\xE5\xAD\x90.cn", true},  // letters of any script
        {"a@b", false},
        {"@b.com", false},
        {"a@.com", false},
        {"a..b@c.com", false},
        {"a@b.com.", false},
        {"a b@c.com", false},
        {"a@b.com\n", false},
        {"", false},
        {"a@b@c.com", false},
        {"\xFF@b.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.valid, Ex_String::EmailIsMatch(c.text)) << c.text;
}

}  // namespace
}  // namespace cove
