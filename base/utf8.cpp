#include "base/utf8.h"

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

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    std::string out = FromUtf16(units);
    if (bytes.size() % 2) Append(out, kReplacement);
    return out;
}

std::string DecodeUtf32(std::string_view bytes, bool bigEndian) {
    std::string out;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            uint32_t b = static_cast<uint8_t>(bytes[i + (bigEndian ? k : 3 - k)]);
            v = (v << 8) | b;
        }
        bool valid = v < 0x110000 && !(v >= 0xD800 && v <= 0xDFFF);
        Append(out, valid ? v : kReplacement);
    }
    if (bytes.size() % 4) Append(out, kReplacement);
    return out;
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
    if (bytes.starts_with("\xFF\xFE\x00\x00"sv)) return DecodeUtf32(bytes.substr(4), false);
    if (bytes.starts_with("\x00\x00\xFE\xFF"sv)) return DecodeUtf32(bytes.substr(4), true);
    if (bytes.starts_with("\xFF\xFE"sv)) return DecodeUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"sv)) return DecodeUtf16(bytes.substr(2), true);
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
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            Append(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            Append(out, kReplacement);
        } else {
            Append(out, u);
        }
    }
    return out;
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
