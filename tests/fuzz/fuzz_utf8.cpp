// Text decoding: every decoder this processor runs must sanitize the bytes
// and decode them as a text file (behind any byte-order mark) exactly as the
// plain reference does, and agree with it on whether they are valid.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "base/utf8_paths.h"
#include "tests/base/utf8_reference.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cove;
    const auto text = fuzz::AsText(data, size);
    const std::string sanitized = utf8_reference::Sanitize(text), decoded = utf8_reference::DecodeText(text);
    for (utf8::DecodePath path : utf8::kDecodePaths) {
        if (!utf8::DecodePathRuns(path)) continue;
        if (utf8::SanitizeOn(path, text) != sanitized || utf8::IsValidOn(path, text) != (sanitized == text) ||
            utf8::DecodeTextOn(path, text) != decoded) {
            std::fprintf(stderr, "decoder %s differs from the reference\n", utf8::DecodePathName(path));
            std::abort();
        }
    }
    return 0;
}
