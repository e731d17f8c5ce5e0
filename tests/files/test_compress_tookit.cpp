#include "files/compress_tookit.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace cove {
namespace {

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

std::string Text(size_t n) {
    std::string s;
    while (s.size() < n) s += "{\"uid\":12345,\"items\":[1,2,3],\"name\":\"merge board\"}";
    s.resize(n);
    return s;
}

struct Sample {
    const char* label;
    std::string bytes;
};

std::vector<Sample> Samples() {
    return {{"empty", ""},
            {"one_byte", "a"},
            {"text_100k", Text(100000)},
            {"random_70k", RandomBytes(70000, 7)},
            {"zeros_1m", std::string(1 << 20, '\0')}};
}

TEST(CompressTookit, ZlibRoundTripsAtLevelNine) {
    for (const Sample& s : Samples()) {
        auto packed = CompressTookit::Compress(s.bytes);
        ASSERT_TRUE(packed) << s.label;
        ASSERT_GE(packed->size(), 2u);
        EXPECT_EQ("\x78\xDA", packed->substr(0, 2)) << s.label << ": zlib header of the best level";
        // Another inflater agrees with ours.
        std::string out(s.bytes.size(), '\0');
        uLongf outLen = static_cast<uLongf>(out.size());
        EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                                   reinterpret_cast<const Bytef*>(packed->data()),
                                   static_cast<uLong>(packed->size())))
            << s.label;
        EXPECT_EQ(s.bytes.size(), outLen);
        EXPECT_EQ(s.bytes, CompressTookit::DeCompress(*packed)) << s.label;
    }
}

TEST(CompressTookit, DamagedZlibStreamsGiveNoneWithALine) {
    const std::string good = *CompressTookit::Compress(Text(10000));
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x55;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"garbage", "not a zlib stream"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"missing checksum", good.substr(0, good.size() - 2)},
        {"flipped byte", flipped},
        {"empty", ""},
    };
    for (const auto& [label, bytes] : cases) {
        test::ConsoleCapture console;
        EXPECT_EQ(std::nullopt, CompressTookit::DeCompress(bytes)) << label;
        ASSERT_EQ(1u, console.Messages(ConsoleMessageType::Error).size()) << label;
        EXPECT_EQ(0u, console.Messages()[0].rfind("###### DeCompress: ", 0)) << console.Messages()[0];
    }
    EXPECT_EQ(Text(10000), CompressTookit::DeCompress(good + "trailing"))
        << "bytes after the stream end are ignored";
}

TEST(CompressTookit, DeCompressStopsAtItsOutputCap) {
    // A small stream that inflates far past the cap (a bomb).
    const std::string bomb = *CompressTookit::Compress(std::string(CompressTookit::kMaxDeCompressOutput + 1, '\0'));
    ASSERT_LT(bomb.size(), 1u << 20);
    const std::string exact = *CompressTookit::Compress(Text(10000));
    const struct {
        const char* label;
        std::string bytes;
        size_t cap;
        bool fits;
    } cases[] = {
        {"bomb, default cap", bomb, CompressTookit::kMaxDeCompressOutput, false},
        {"one byte over a set cap", exact, 9999, false},
        {"exactly at a set cap", exact, 10000, true},
    };
    for (const auto& c : cases) {
        test::ConsoleCapture console;
        std::optional<std::string> out = CompressTookit::DeCompress(c.bytes, c.cap);
        EXPECT_EQ(c.fits, out.has_value()) << c.label;
        if (c.fits) continue;
        EXPECT_EQ(std::vector<std::string>{"###### DeCompress: the output would pass the limit of " +
                                           std::to_string(c.cap) + " bytes"},
                  console.Messages(ConsoleMessageType::Error))
            << c.label;
    }
}

std::optional<std::string> BrotliDecode(const std::string& packed, size_t expectedSize) {
    std::string out(expectedSize + 1, '\0');
    size_t outSize = out.size();
    if (BrotliDecoderDecompress(packed.size(), reinterpret_cast<const uint8_t*>(packed.data()), &outSize,
                                reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    out.resize(outSize);
    return out;
}

TEST(CompressTookit, BrotliRoundTripsWithANineteenBitWindow) {
    for (const Sample& s : Samples()) {
        const std::string packed = CompressTookit::Brocli(s.bytes);
        EXPECT_EQ(s.bytes, BrotliDecode(packed, s.bytes.size())) << s.label;
        if (s.bytes.size() > (1u << 19)) {
            // The stream header's WBITS field: a 1 bit, then 19 - 17 in three bits.
            EXPECT_EQ(0x05, static_cast<unsigned char>(packed[0]) & 0x0F) << s.label;
        }
    }
    EXPECT_LT(CompressTookit::Brocli(Text(100000)).size(), 2000u);
}

TEST(CompressTookit, BrotliOutputDecodesWithTheReferenceTool) {
    if (std::system("command -v brotli >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the brotli tool is not installed";
    test::TempDir dir;
    for (const Sample& s : Samples()) {
        const auto packed = dir / (std::string(s.label) + ".br");
        const auto unpacked = dir / (std::string(s.label) + ".out");
        test::WriteFileBytes(packed, CompressTookit::Brocli(s.bytes));
        const std::string command = "brotli -d -f -o '" + unpacked.string() + "' '" + packed.string() + "'";
        ASSERT_EQ(0, std::system(command.c_str())) << s.label;
        EXPECT_EQ(s.bytes, test::ReadFileBytes(unpacked)) << s.label;
    }
}

}  // namespace
}  // namespace cove
