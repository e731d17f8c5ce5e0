#include <gtest/gtest.h>

#include "base/format.h"

namespace cove {
namespace {

struct FormatCase {
    std::string expected;
    std::string actual;
};

TEST(Format, FormatsItemsAsTheMessagesUseThem) {
    const FormatCase cases[] = {
        {"a 1 b two", Format("a {0} b {1}", 1, "two")},
        {"two 1 two", Format("{1} {0} {1}", 1, std::string("two"))},
        {"{0} literal }", Format("{{0}} literal }}", 5)},
        {"3.1", Format("{0:F1}", 3.14159)},
        {"3.142", Format("{0:0.000}", 3.14159)},
        {"0.500", Format("{0:0.000}", 0.5)},
        {"0a ff", Format("{0:x2} {1:x2}", 10, 255)},
        {"00AB", Format("{0:X4}", 0xAB)},
        {"ff", Format("{0:x2}", static_cast<uint8_t>(0xFF))},
        {"ffffffff", Format("{0:x}", -1)},
        {"007", Format("{0:D3}", 7)},
        {"1,234,567.00", Format("{0:N2}", 1234567.0)},
        {"True False", Format("{0} {1}", true, false)},
        {"0.1", Format("{0}", 0.1)},
        {"1E+20", Format("{0}", 1e20)},
        {"1E-06", Format("{0}", 1e-6)},
        {"123456", Format("{0}", 123456.0)},
        {"0.3", Format("{0}", 0.3f)},
        {"-2.5", Format("{0:F1}", -2.5)},
        {"0.0", Format("{0:F1}", -0.01)},
        {"2", Format("{0:F0}", 2)},
        {"1.5", Format("{0:0.0#}", 1.5)},
        {"1.25", Format("{0:0.0#}", 1.25)},
        {"missing {3} kept", Format("missing {3} kept", 1)},
        {"unclosed {0", Format("unclosed {0", 1)},
        {"-9223372036854775808", Format("{0}", INT64_MIN)},
        {"[   ab] [ab   ]", Format("[{0,5}] [{0,-5}]", "ab")},
        {"[  3.5] [07 ]", Format("[{0,5:F1}] [{1,-3:D2}]", 3.5, 7)},
        {"[\xC3\xA9 ] [toolong]", Format("[{0,-2}] [{1,3}]", "\xC3\xA9", "toolong")},
        {"{0,x} {0,} [  1] [1]", Format("{0,x} {0,} [{0 , 3}] [{0 }]", 1)},
        {"1,234,567 -1,234 12", Format("{0:#,##0} {1:#,##0} {2:#,##0}", 1234567, -1234, 12)},
        {"1,234.50 12", Format("{0:#,0.00} {1:0,}", 1234.5, 12345)},
        {"2.5 -7", Format("{0:G} {1:g}", 2.5, -7)},
        {"[] [.5] [0]", Format("[{0:#}] [{1:#.##}] [{0:0}]", 0, 0.5)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual);
}

}  // namespace
}  // namespace cove
