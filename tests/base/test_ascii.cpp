#include <gtest/gtest.h>

#include "base/ascii.h"

namespace cove {
namespace {

TEST(Ascii, LowerChangesOnlyAsciiLetters) {
    EXPECT_EQ(AsciiLower("Atlas/UI_Main.PNG"), "atlas/ui_main.png");
    EXPECT_EQ(AsciiLower("\xC3\x84rger@[`{"), "\xC3\x84rger@[`{");  // UTF-8 and the bytes around A-Z, a-z kept
    EXPECT_EQ(AsciiLower(""), "");
}

TEST(Ascii, EqualsIgnoreCaseMatchesLettersOnlyAcrossCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    for (const Case& c : {Case{"Content-Type", "content-type", true}, Case{"Location", "LOCATION", true},
                          Case{"file://", "FILE://", true}, Case{"@", "`", false}, Case{"[", "{", false},
                          Case{"abc", "abcd", false}, Case{"", "", true}})
        EXPECT_EQ(AsciiEqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace cove
