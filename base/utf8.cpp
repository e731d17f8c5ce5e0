#include "base/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/utf8_kernels.h"
#include "base/utf8_paths.h"

namespace cove::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at text[i]; advances i past it, or past the maximal
// invalid subpart (returning U+FFFD).
char32_t Next(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int need;
    char32_t cp;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacement;
    }
    ++i;
    for (int k = 0; k < need; ++k) {
        if (i >= text.size()) return kReplacement;
        uint8_t b = byte(i);
        if (b < lo || b > hi) return kReplacement;
        lo = 0x80, hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

// A code point's UTF-8 bytes (little-endian in a word) and their count,
// worked out without branches.
struct Encoded {
    uint32_t bytes;
    uint32_t length;
};

// The high bits of a lead byte, by sequence length.
constexpr uint32_t kLeadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};

[[gnu::always_inline]] inline Encoded Encode(char32_t cp) {
    const uint32_t length = 1u + (cp >= 0x80) + (cp >= 0x800) + (cp >= 0x10000);
    const uint32_t tail = (0x80 | ((cp >> 12) & 0x3F)) | (0x80 | ((cp >> 6) & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16;
    const uint32_t lead = kLeadMark[length] | (cp >> (6 * (length - 1)));
    return {lead | (tail >> (8 * (4 - length))) << 8, length};
}

// Stores four bytes, of which only the encoded ones are kept.
[[gnu::always_inline]] inline void Put(char* at, uint32_t bytes) {
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap32(bytes);
    std::memcpy(at, &bytes, sizeof bytes);
}

// Decodes a text of a fixed-size encoding in two passes: one measures, the
// other writes into a string of that size (plus the room the four-byte
// stores need), so nothing grows byte by byte.
template <class Measure, class Write>
std::string DecodeMeasured(Measure measure, Write write, bool cutShort) {
    const size_t length = measure() + (cutShort ? 3 : 0);
    std::string out(length + 4, '\0');
    const size_t written = write(out.data());
    if (cutShort) Put(out.data() + written, 0xBDBFEF);  // U+FFFD for the bytes left over
    out.resize(length);
    return out;
}

uint32_t HighSurrogate(uint32_t u) { return (u & 0xFC00) == 0xD800; }
uint32_t LowSurrogate(uint32_t u) { return (u & 0xFC00) == 0xDC00; }

// The UTF-8 length of UTF-16 units: each unit by its size, less two for
// each surrogate pair (whose halves count three each).
template <class UnitAt>
size_t Utf16ToUtf8Length(size_t units, UnitAt unitAt) {
    size_t length = 0;
    uint32_t before = 0;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i);
        length += 1 + (u >= 0x80) + (u >= 0x800) - 2 * (HighSurrogate(before) & LowSurrogate(u));
        before = u;
    }
    return length;
}

// UTF-16 units to UTF-8; a surrogate pair is one code point, any other
// surrogate U+FFFD. Returns the length written. Each unit is decoded from
// itself and its neighbours alone (the first of a pair makes the code
// point, the second nothing), with the cases selected by masks: no step
// waits on the one before except for the output position.
template <class UnitAt>
size_t Utf16ToUtf8(size_t units, UnitAt unitAt, char* out) {
    size_t w = 0;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i), next = i + 1 < units ? unitAt(i + 1) : 0, before = i ? unitAt(i - 1) : 0;
        const uint32_t first = HighSurrogate(u) & LowSurrogate(next), second = LowSurrogate(u) & HighSurrogate(before);
        const uint32_t lone = (first | second) ^ ((u & 0xF800) == 0xD800);
        const uint32_t joined = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
        uint32_t cp = u ^ ((u ^ joined) & (0 - first));
        cp ^= (cp ^ kReplacement) & (0 - lone);
        const Encoded e = Encode(cp);
        Put(out + w, e.bytes);
        w += e.length & (second - 1);
    }
    return w;
}

template <bool kBigEndian>
std::string DecodeUtf16(std::string_view bytes) {
    auto unitAt = [p = bytes.data()](size_t i) -> uint32_t {
        uint16_t unit;
        std::memcpy(&unit, p + 2 * i, sizeof unit);
        return (std::endian::native == std::endian::big) == kBigEndian ? unit : __builtin_bswap16(unit);
    };
    const size_t units = bytes.size() / 2;
    return DecodeMeasured([&] { return Utf16ToUtf8Length(units, unitAt); },
                          [&](char* out) { return Utf16ToUtf8(units, unitAt, out); }, bytes.size() % 2);
}

template <bool kBigEndian>
std::string DecodeUtf32(std::string_view bytes) {
    auto valueAt = [p = bytes.data()](size_t i) -> uint32_t {
        uint32_t value;
        std::memcpy(&value, p + 4 * i, sizeof value);
        value = (std::endian::native == std::endian::big) == kBigEndian ? value : __builtin_bswap32(value);
        const bool valid = value < 0x110000 && (value & 0xFFFFF800) != 0xD800;
        return valid ? value : kReplacement;
    };
    const size_t values = bytes.size() / 4;
    auto measure = [&] {
        size_t length = 0;
        for (size_t i = 0; i < values; ++i) {
            const uint32_t v = valueAt(i);
            length += 1 + (v >= 0x80) + (v >= 0x800) + (v >= 0x10000);
        }
        return length;
    };
    auto write = [&](char* out) {
        size_t w = 0;
        for (size_t i = 0; i < values; ++i) {
            const Encoded e = Encode(valueAt(i));
            Put(out + w, e.bytes);
            w += e.length;
        }
        return w;
    };
    return DecodeMeasured(measure, write, bytes.size() % 4);
}

// Whether the processor runs the wider decoders (they use POPCNT too).
bool ProcessorHasSsse3() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

// The decoder for a path, or null where it is not built or the processor
// lacks its instructions.
const kernels::Kernel* KernelOf(DecodePath path) {
    switch (path) {
        case DecodePath::kScalar: return &kernels::Scalar();
        case DecodePath::kSsse3: return ProcessorHasSsse3() ? kernels::Ssse3() : nullptr;
        case DecodePath::kAvx2: return ProcessorHasAvx2() ? kernels::Avx2() : nullptr;
    }
    return nullptr;
}

// The widest decoder that runs here, chosen once.
const kernels::Kernel& Chosen() {
    static const kernels::Kernel& chosen = []() -> const kernels::Kernel& {
        for (DecodePath path : {DecodePath::kAvx2, DecodePath::kSsse3})
            if (const kernels::Kernel* kernel = KernelOf(path)) return *kernel;
        return kernels::Scalar();
    }();
    return chosen;
}

// The valid prefix is copied as it is; the rest is measured, then written
// into a string of that size (plus the room a decoder's wide stores need).
std::string SanitizeWith(const kernels::Kernel& kernel, std::string_view text) {
    const size_t valid = kernel.validPrefix(text.data(), text.size());
    if (valid == text.size()) return std::string(text);
    const std::string_view rest = text.substr(valid);
    const size_t length = valid + kernel.outputLength(rest.data(), rest.size());
    std::string out(length + kernels::kWriteSlack, '\0');
    std::memcpy(out.data(), text.data(), valid);
    const char* end = kernel.write(rest.data(), rest.size(), out.data() + valid);
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.starts_with("\xEF\xBB\xBF"sv)) return Sanitize(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE\x00\x00"sv)) return DecodeUtf32<false>(bytes.substr(4));
    if (bytes.starts_with("\x00\x00\xFE\xFF"sv)) return DecodeUtf32<true>(bytes.substr(4));
    if (bytes.starts_with("\xFF\xFE"sv)) return DecodeUtf16<false>(bytes.substr(2));
    if (bytes.starts_with("\xFE\xFF"sv)) return DecodeUtf16<true>(bytes.substr(2));
    return Sanitize(bytes);
}

std::string Sanitize(std::string_view text) { return SanitizeWith(Chosen(), text); }

bool IsValid(std::string_view text) { return Chosen().validPrefix(text.data(), text.size()) == text.size(); }

const char* DecodePathName(DecodePath path) {
    switch (path) {
        case DecodePath::kScalar: return "scalar";
        case DecodePath::kSsse3: return "ssse3";
        case DecodePath::kAvx2: return "avx2";
    }
    return "?";
}

bool DecodePathRuns(DecodePath path) { return KernelOf(path) != nullptr; }

DecodePath ChosenDecodePath() {
    for (DecodePath path : {DecodePath::kAvx2, DecodePath::kSsse3})
        if (&Chosen() == KernelOf(path)) return path;
    return DecodePath::kScalar;
}

std::string SanitizeOn(DecodePath path, std::string_view text) { return SanitizeWith(*KernelOf(path), text); }

bool IsValidOn(DecodePath path, std::string_view text) {
    return KernelOf(path)->validPrefix(text.data(), text.size()) == text.size();
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = Next(text, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string FromUtf16(std::u16string_view text) {
    auto unitAt = [text](size_t i) -> uint32_t { return text[i]; };
    return DecodeMeasured([&] { return Utf16ToUtf8Length(text.size(), unitAt); },
                          [&](char* out) { return Utf16ToUtf8(text.size(), unitAt, out); }, false);
}

std::u32string ToUtf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out += Next(text, i);
    return out;
}

std::string FromCodePoint(char32_t cp) {
    std::string out;
    Append(out, (cp >= 0xD800 && cp <= 0xDFFF) || cp >= 0x110000 ? kReplacement : cp);
    return out;
}

size_t Utf16Length(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) n += Next(text, i) >= 0x10000 ? 2 : 1;
    return n;
}

std::string ToAsciiLossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = Next(text, i);
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else
            out += '?';
    }
    return out;
}

}  // namespace cove::utf8
