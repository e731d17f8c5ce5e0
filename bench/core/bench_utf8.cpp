// Text decoding of 1 MiB bodies: ASCII, valid text in several scripts, text
// in a single-byte encoding (each accented letter an invalid byte) and
// random binary. Target: at most 1 ns per byte on any of them (the rows of
// bench/targets.json give the 1 MiB time).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "base/utf8.h"

namespace cove {
namespace {

constexpr size_t kBody = 1 << 20;

enum Kind { kAscii, kMultilingual, kSingleByte, kBinary };

std::string Body(Kind kind) {
    std::mt19937 rng(11);
    const char* pieces[] = {"level ", "\xC3\xA9t\xC3\xA9 ", "\xE4\xBD\xA0\xE5\xA5\xBD ", "\xF0\x9F\x98\x80 ",
                            "\xD0\xBC\xD0\xB8\xD1\x80 "};
    std::string body;
    body.reserve(kBody + 8);
    while (body.size() < kBody) {
        switch (kind) {
            case kAscii: body += "{\"id\":" + std::to_string(rng() % 100000) + ",\"name\":\"item\"},"; break;
            case kMultilingual: body += pieces[rng() % 5]; break;
            case kSingleByte: body += rng() % 8 ? "caf" : "caf\xE9 "; break;
            case kBinary: body += static_cast<char>(rng()); break;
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
BENCHMARK(BM_DecodeText)->Arg(kAscii)->Arg(kMultilingual)->Arg(kSingleByte)->Arg(kBinary)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cove
