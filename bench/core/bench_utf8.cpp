// Text decoding of 1 MiB bodies: ASCII, valid text in several scripts, text
// in a single-byte encoding (each accented letter an invalid byte), random
// binary, and the inputs that are hardest on a decoder that replaces each
// invalid part: valid characters between invalid bytes, nothing but
// continuation bytes, nothing but 0xFF, sequences cut short every few bytes,
// and text behind a UTF-16 or UTF-32 byte-order mark. Target: at most 1 ns per
// byte on any of them (the rows of bench/targets.json give the 1 MiB time).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "base/utf8.h"
#include "base/utf8_paths.h"

namespace cove {
namespace {

constexpr size_t kBody = 1 << 20;

enum Kind {
    kAscii,
    kMultilingual,
    kSingleByte,
    kBinary,
    kValidBetweenInvalid,
    kContinuations,
    kAllFF,
    kCutSequences,
    kUtf16,
    kUtf32,
};

// UTF-16 or UTF-32 (little-endian) of text in several scripts, behind its mark.
std::string WideBody(std::mt19937& rng, int unitBytes) {
    const char32_t pieces[][3] = {
        {U'l', U'v', U' '}, {0xE9, U't', 0xE9}, {0x4F60, 0x597D, U' '}, {0x1F600, U' ', U'a'}};
    std::string body = unitBytes == 2 ? "\xFF\xFE" : std::string("\xFF\xFE\0\0", 4);
    auto unit = [&](uint32_t u) {
        for (int k = 0; k < unitBytes; ++k) body += static_cast<char>(u >> (8 * k));
    };
    while (body.size() < kBody) {
        for (char32_t cp : pieces[rng() % 4]) {
            if (unitBytes == 2 && cp >= 0x10000) {
                unit(0xD800 + ((cp - 0x10000) >> 10));
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                unit(cp);
            }
        }
    }
    return body;
}

std::string Body(Kind kind) {
    std::mt19937 rng(11);
    if (kind == kUtf16 || kind == kUtf32) {
        std::string body = WideBody(rng, kind == kUtf16 ? 2 : 4);
        body.resize(kBody);
        return body;
    }
    const char* pieces[] = {"level ", "\xC3\xA9t\xC3\xA9 ", "\xE4\xBD\xA0\xE5\xA5\xBD ", "\xF0\x9F\x98\x80 ",
                            "\xD0\xBC\xD0\xB8\xD1\x80 "};
    const char* valid[] = {"\xC3\xA9", "\xE4\xBD\xA0", "\xF0\x9F\x98\x80", "\xD1\x80"};
    const char* invalid[] = {"\xFF", "\x80", "\xC0", "\xF5", "\xBF"};
    const char* cut[] = {"\xE4\xBD", "\xF0\x9F\x98", "\xC3", "\xF0\x9F", "\xED\xA0"};
    std::string body;
    body.reserve(kBody + 8);
    while (body.size() < kBody) {
        switch (kind) {
            case kAscii:
                body += "{\"id\":" + std::to_string(rng() % 100000) + ",\"name\":\"item\"},";
                break;
            case kMultilingual:
                body += pieces[rng() % 5];
                break;
            case kSingleByte:
                body += rng() % 8 ? "caf" : "caf\xE9 ";
                break;
            case kBinary:
                body += static_cast<char>(rng());
                break;
            case kValidBetweenInvalid:
                body += std::string(valid[rng() % 4]) + invalid[rng() % 5];
                break;
            case kContinuations:
                body += static_cast<char>(0x80 + rng() % 64);
                break;
            case kAllFF:
                body += '\xFF';
                break;
            case kCutSequences:
                body += std::string(rng() % 4, 'a') + cut[rng() % 5];
                break;
            case kUtf16:
            case kUtf32:
                break;
        }
    }
    body.resize(kBody);
    return body;
}

void BM_DecodeText(benchmark::State& state) {
    const std::string body = Body(static_cast<Kind>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(utf8::DecodeText(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeText)->DenseRange(kAscii, kUtf32)->Unit(benchmark::kMicrosecond);

// The same on each decoder (first argument: scalar, SSSE3, AVX2), for
// information: the runtime takes the widest one the processor runs.
void BM_DecodeTextOnPath(benchmark::State& state) {
    const auto path = static_cast<utf8::DecodePath>(state.range(0));
    if (!utf8::DecodePathRuns(path)) {
        state.SkipWithError("this processor does not run the decoder");
        return;
    }
    const std::string body = Body(static_cast<Kind>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(utf8::DecodeTextOn(path, body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeTextOnPath)
    ->ArgsProduct({{0, 1, 2}, benchmark::CreateDenseRange(kAscii, kUtf32, 1)})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cove
