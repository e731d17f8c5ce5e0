#pragma once
// The decoders behind utf8::Sanitize and utf8::IsValid, one per instruction
// set (utf8_scalar.cpp, utf8_ssse3.cpp, utf8_avx2.cpp). Each file built for
// wider instructions is compiled with them, so this header holds nothing but
// declarations and plain data: an inline function here could be emitted
// there and picked by the linker for callers on any processor.
#include <cstddef>

namespace cove::utf8::kernels {

// The three passes of a decoder. Every invalid part (each maximal invalid
// subpart of a sequence) counts, and is written, as one U+FFFD.
struct Kernel {
    // Length of the longest prefix that is valid UTF-8 as it is.
    size_t (*validPrefix)(const char* text, size_t size);
    // Bytes that `write` produces for the text; null for a decoder that
    // measures as slowly as it writes, which is given room for the worst
    // case (three bytes a byte) instead.
    size_t (*outputLength)(const char* text, size_t size);
    // Writes the text with its invalid parts replaced; returns the end. May
    // store up to kWriteSlack bytes past the end (the caller sizes for them).
    char* (*write)(const char* text, size_t size, char* out);
};

// UTF-16 units, stored as bytes in either order, to UTF-8: the same passes
// (the worst case three bytes a unit). A surrogate pair is one code point,
// any other surrogate U+FFFD.
struct Utf16Kernel {
    size_t (*outputLength)(const char* units, size_t count, bool bigEndian);
    char* (*write)(const char* units, size_t count, bool bigEndian, char* out);
};

inline constexpr size_t kWriteSlack = 32;

const Kernel& Scalar();
const Utf16Kernel& ScalarUtf16();
// Null where the build has no such decoder (not an x86 target). The UTF-16
// decoder of the SSSE3 file serves the AVX2 path too.
const Kernel* Ssse3();
const Utf16Kernel* Ssse3Utf16();
const Kernel* Avx2();

}  // namespace cove::utf8::kernels
