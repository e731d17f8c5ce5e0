#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "base/utf8_paths.h"
#include "tests/base/utf8_reference.h"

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
        {"\xFF\xFE"
         "a\0\xE9\0"s,
         "a\xC3\xA9"},
        {"\xFE\xFF\0a\0\xE9"s, "a\xC3\xA9"},
        {"\xFF\xFE\0\0"
         "a\0\0\0\x00\xF6\x01\0"s,
         "a\xF0\x9F\x98\x80"},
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
            EXPECT_EQ(ascii + c.text + ascii, utf8::Sanitize(ascii + c.bytes + ascii))
                << run << " " << c.bytes;
            EXPECT_FALSE(utf8::IsValid(ascii + c.bytes + ascii)) << run << " " << c.bytes;
        }
    }
    EXPECT_TRUE(utf8::IsValid(std::string(40, 'a') + "\xF0\x9F\x98\x80" + std::string(17, 'b')));
}

TEST(Utf8, AsciiReencodingReplacesEachCharacterOutsideAsciiOnce) {
    EXPECT_EQ("abc", utf8::ToAsciiLossy("abc"));
    EXPECT_EQ("a?b", utf8::ToAsciiLossy("a\xC3\xA9"
                                        "b"));
    EXPECT_EQ("??", utf8::ToAsciiLossy("\xE4\xBD\xA0\xE5\xA5\xBD"));
    EXPECT_EQ("x?y", utf8::ToAsciiLossy("x\xF0\x9F\x98\x80y"));
    EXPECT_EQ("?a", utf8::ToAsciiLossy("\xFF"
                                       "a"));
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

// Every decoder this processor runs (the scalar one always does).
std::vector<utf8::DecodePath> RunningPaths() {
    std::vector<utf8::DecodePath> paths;
    for (utf8::DecodePath path : utf8::kDecodePaths)
        if (utf8::DecodePathRuns(path)) paths.push_back(path);
    return paths;
}

// Where two outputs first differ, with the bytes around it, so a failure
// on a long input stays readable.
std::string Difference(const std::string& want, const std::string& got) {
    const size_t at = static_cast<size_t>(
        std::mismatch(want.begin(), want.end(), got.begin(), got.end()).first - want.begin());
    auto hex = [&](const std::string& s) {
        std::string out;
        for (size_t i = at < 8 ? 0 : at - 8; i < std::min(s.size(), at + 8); ++i)
            out += Format("{0:X2} ", static_cast<uint8_t>(s[i]));
        return out;
    };
    return "sizes " + std::to_string(want.size()) + "/" + std::to_string(got.size()) +
           ", first difference at " + std::to_string(at) + ": want " + hex(want) + "got " + hex(got);
}

// Sanitize and IsValid on every running path against the reference.
void ExpectEveryPathMatchesReference(std::string_view input, const std::string& label) {
    const std::string want = utf8_reference::Sanitize(input);
    for (utf8::DecodePath path : RunningPaths()) {
        const std::string got = utf8::SanitizeOn(path, input);
        EXPECT_EQ(want == got, true) << label << " on " << utf8::DecodePathName(path) << ": "
                                     << Difference(want, got);
        EXPECT_EQ(want == input, utf8::IsValidOn(path, input))
            << label << " on " << utf8::DecodePathName(path);
    }
}

TEST(Utf8Paths, TheChosenPathIsTheWidestThatRuns) {
    const auto paths = RunningPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(utf8::DecodePath::kScalar, paths.front());
    EXPECT_EQ(paths.back(), utf8::ChosenDecodePath());
    for (utf8::DecodePath path : utf8::kDecodePaths)
        if (!utf8::DecodePathRuns(path))
            std::printf("decoder %s does not run here\n", utf8::DecodePathName(path));
}

// Each invalid case behind runs of ASCII and of two-byte characters that
// end on every byte of one and two blocks of the widest decoder, and with
// text after it: a block edge inside or just after a sequence.
TEST(Utf8Paths, InvalidSequencesAtEveryBlockPosition) {
    const std::string cases[] = {
        "\xFF",         "\xE4\xBD",     "\xE4\xBDx",        "\xC0\xAF",         "\xF4\x90\x80\x80",
        "\xF0\x9F\x98", "\x80\x80",     "\xC3\xA9\xE9",     "\xEF\xBF\xBD\xFE", "\xED\xA0\x80",
        "\xE0\x80",     "\xF0\x80\x80", "\xF0\x9F\x98\x80", "\xE4\xBD\xA0",     "\xF4\x8F\xBF\xBF",
        "\xF5\x80",     "\xC2",         "\xDF\xBF\xBF",
    };
    for (const std::string& c : cases) {
        for (size_t run = 0; run <= 70; ++run) {
            const std::string ascii(run, 'a');
            std::string twoByte;
            for (size_t i = 0; i < run / 2; ++i) twoByte += "\xC3\xA9";
            if (run % 2) twoByte += 'b';
            for (const std::string& before : {ascii, twoByte}) {
                ExpectEveryPathMatchesReference(before + c, Format("{0} bytes before case {1}", run, c));
                ExpectEveryPathMatchesReference(before + c + ascii + c,
                                                Format("{0} bytes around case {1}", run, c));
            }
        }
    }
}

// Bytes where the classes of UTF-8 change: ASCII edges, the continuation
// ranges the second byte of E0, ED, F0 and F4 may take, the leads that are
// never valid, and the leads of each length.
const std::string kEdgeBytes = std::string(
    "\0\x41\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC"
    "\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF",
    25);

// Every string of four edge bytes, one after another, starting at each
// offset modulo four: every pair, triple and four in every neighbourhood.
TEST(Utf8Paths, EveryFourEdgeBytesMatchTheReference) {
    std::string all;
    const size_t n = kEdgeBytes.size();
    for (size_t i = 0; i < n * n * n * n; ++i)
        for (size_t k = 0, rest = i; k < 4; ++k, rest /= n) all += kEdgeBytes[rest % n];
    for (size_t offset = 0; offset < 4; ++offset)
        ExpectEveryPathMatchesReference(std::string(offset, 'a') + all,
                                        Format("all four-byte strings, offset {0}", offset));
}

// Random inputs of every size up to a few blocks and some long ones: bytes
// of any value, bytes from the edge set, and pieces (whole characters of
// each length, their cut-short forms, invalid bytes, runs of ASCII).
TEST(Utf8Paths, RandomInputsMatchTheReference) {
    const std::string pieces[] = {"a",
                                  "hello world, ",
                                  "\xC3\xA9",
                                  "\xE4\xBD\xA0",
                                  "\xF0\x9F\x98\x80",
                                  "\xEF\xBF\xBD",
                                  "\xE4\xBD",
                                  "\xF0\x9F",
                                  "\xF0\x9F\x98",
                                  "\xC3",
                                  "\xED\xA0\x80",
                                  "\xFF",
                                  "\x80",
                                  "\xBF\xBF",
                                  "\xF4\x90",
                                  std::string(40, 'x')};
    std::mt19937 rng(7);
    auto makeInput = [&](int kind, size_t size) {
        std::string s;
        while (s.size() < size) {
            switch (kind) {
                case 0:
                    s += static_cast<char>(rng());
                    break;
                case 1:
                    s += kEdgeBytes[rng() % kEdgeBytes.size()];
                    break;
                default:
                    s += pieces[rng() % std::size(pieces)];
                    break;
            }
        }
        return s;
    };
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 200; ++size) sizes.push_back(size);
    for (size_t size : {1000, 4099, 100000}) sizes.push_back(size);
    for (int kind = 0; kind < 3; ++kind)
        for (size_t size : sizes)
            for (int round = 0; round < 3; ++round)
                ExpectEveryPathMatchesReference(makeInput(kind, size),
                                                Format("input kind {0}, size {1}", kind, size));
}

// Units (each 2 or 4 bytes) in the given order.
std::string WideBytes(const std::vector<uint32_t>& units, int unitBytes, bool bigEndian) {
    std::string out;
    for (uint32_t u : units)
        for (int k = 0; k < unitBytes; ++k)
            out += static_cast<char>(u >> (8 * (bigEndian ? unitBytes - 1 - k : k)));
    return out;
}

// DecodeText on every running path against the reference, behind both
// marks of the unit size, with and without bytes left over.
void ExpectWideDecodesMatchReference(const std::vector<uint32_t>& units, int unitBytes,
                                     const std::string& label) {
    for (bool bigEndian : {false, true}) {
        // FF FE then a zero unit is the UTF-32 mark.
        if (unitBytes == 2 && !bigEndian && !units.empty() && units.front() == 0) continue;
        const std::string mark = unitBytes == 2 ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE")
                                                : (bigEndian ? "\0\0\xFE\xFF"s : "\xFF\xFE\0\0"s);
        for (const std::string& extra : {""s, "\x41"s, "\x41\x42\x43"s}) {
            if (unitBytes == 2 && extra.size() > 1) continue;
            const std::string body = WideBytes(units, unitBytes, bigEndian) + extra;
            const std::string want = utf8_reference::DecodeWide(body, unitBytes, bigEndian);
            for (utf8::DecodePath path : RunningPaths()) {
                const std::string got = utf8::DecodeTextOn(path, mark + body);
                EXPECT_EQ(want == got, true)
                    << label << (bigEndian ? ", big-endian" : ", little-endian") << " + " << extra.size()
                    << " on " << utf8::DecodePathName(path) << ": " << Difference(want, got);
            }
        }
    }
}

// Units where UTF-16 and UTF-32 decoding change: the UTF-8 length steps,
// both surrogate halves' ends, U+FFFD, the last code point and past it.
const uint32_t kEdgeUnits[] = {0,      0x41,   0x7F,    0x80,     0x7FF,    0x800,
                               0xD7FF, 0xD800, 0xDBFF,  0xDC00,   0xDFFF,   0xE000,
                               0xFFFD, 0xFFFF, 0x10000, 0x10FFFF, 0x110000, 0xFFFFFFFF};

// Surrogate pairs, lone halves and reversed halves behind runs of every
// length around the decoders' steps of eight units, then random units of
// every size up to a few steps and some long ones.
TEST(Utf8Paths, Utf16MatchesTheReference) {
    const std::vector<uint32_t> cases[] = {
        {0xD83D, 0xDE00},
        {0xD83D},
        {0xDE00},
        {0xDE00, 0xD83D},
        {0xD800, 0xD800, 0xDC00},
        {0xDBFF, 0xDFFF, 0xDFFF},
        {0xE9, 0x4F60, 0xD83D, 0xDE00, 0x41},
    };
    for (const auto& c : cases) {
        for (size_t run = 0; run <= 20; ++run) {
            std::vector<uint32_t> units(run, 0x61);
            units.insert(units.end(), c.begin(), c.end());
            ExpectWideDecodesMatchReference(units, 2, Format("{0} units before a case", run));
            units.insert(units.end(), run, 0x4F60);
            ExpectWideDecodesMatchReference(units, 2, Format("{0} units around a case", run));
        }
    }
    std::mt19937 rng(5);
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 40; ++size) sizes.push_back(size);
    for (size_t size : {1000, 4099}) sizes.push_back(size);
    for (size_t size : sizes) {
        for (int round = 0; round < 4; ++round) {
            std::vector<uint32_t> units;
            for (size_t i = 0; i < size; ++i)
                units.push_back(round % 2 ? rng() & 0xFFFF : kEdgeUnits[rng() % 14]);  // the 16-bit ones
            ExpectWideDecodesMatchReference(units, 2, Format("{0} random units, round {1}", size, round));
        }
    }
}

TEST(Utf8Paths, Utf32MatchesTheReference) {
    std::mt19937 rng(3);
    for (size_t size : {0, 1, 2, 7, 33, 1000}) {
        std::vector<uint32_t> units;
        for (size_t i = 0; i < size; ++i) units.push_back(kEdgeUnits[rng() % std::size(kEdgeUnits)]);
        ExpectWideDecodesMatchReference(units, 4, Format("{0} edge values", size));
    }
}

}  // namespace
}  // namespace cove
