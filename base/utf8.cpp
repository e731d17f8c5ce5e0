#include "base/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/utf8_kernels.h"
#include "base/utf8_paths.h"

namespace cove::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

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

#include "base/utf16_units.inl"

template <bool kBigEndian>
std::string DecodeUtf32(std::string_view bytes) {
    // At most four bytes out for four in (U+FFFD for a cut-short end), so
    // one pass writes into the input's size; a string left much larger than
    // its text is trimmed.
    std::string out(bytes.size() + 3 + 4, '\0');
    char* w = out.data();
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + i, sizeof v);
        if ((std::endian::native == std::endian::big) != kBigEndian) v = __builtin_bswap32(v);
        const bool valid = v < 0x110000 && (v & 0xFFFFF800) != 0xD800;
        const Encoded e = Encode(valid ? v : kReplacementCode);
        Put(w, e.bytes);
        w += e.length;
    }
    if (bytes.size() % 4) {
        Put(w, kReplacementBytes);
        w += 3;
    }
    out.resize(static_cast<size_t>(w - out.data()));
    if (out.capacity() > 2 * out.size() + 64) out.shrink_to_fit();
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

// The decoders of one path.
struct Decoders {
    const kernels::Kernel* utf8 = nullptr;
    const kernels::Utf16Kernel* utf16 = nullptr;
};

// A path's decoders, or nulls where they are not built or the processor
// lacks their instructions.
Decoders DecodersOf(DecodePath path) {
    switch (path) {
        case DecodePath::kScalar:
            return {&kernels::Scalar(), &kernels::ScalarUtf16()};
        case DecodePath::kSsse3:
            if (ProcessorHasSsse3() && kernels::Ssse3() && kernels::Ssse3Utf16())
                return {kernels::Ssse3(), kernels::Ssse3Utf16()};
            return {};
        case DecodePath::kAvx2:
            if (ProcessorHasAvx2() && ProcessorHasSsse3() && kernels::Avx2() && kernels::Ssse3Utf16())
                return {kernels::Avx2(), kernels::Ssse3Utf16()};
            return {};
    }
    return {};
}

// The widest path that runs here, chosen once.
DecodePath ChosenPath() {
    static const DecodePath chosen = [] {
        for (DecodePath path : {DecodePath::kAvx2, DecodePath::kSsse3})
            if (DecodersOf(path).utf8) return path;
        return DecodePath::kScalar;
    }();
    return chosen;
}

const Decoders& Chosen() {
    static const Decoders chosen = DecodersOf(ChosenPath());
    return chosen;
}

// A decoder's output after head: measured, then written into a string of
// that size (plus the room its wide stores need)...
template <class Measure, class Write>
std::string Measured(std::string_view head, Measure measure, Write write) {
    std::string out(head.size() + measure() + kernels::kWriteSlack, '\0');
    head.copy(out.data(), head.size());  // (memcpy would be given a null source for no head)
    const char* end = write(out.data() + head.size());
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

// ... or, for a decoder that measures as slowly as it writes, written once
// into room for the worst case and copied.
template <class Write>
std::string InWorstCaseRoom(std::string_view head, Write write, size_t worstCase) {
    const std::unique_ptr<char[]> room(new char[worstCase + kernels::kWriteSlack]);
    const char* end = write(room.get());
    std::string out;
    out.reserve(head.size() + static_cast<size_t>(end - room.get()));
    out.append(head).append(room.get(), static_cast<size_t>(end - room.get()));
    return out;
}

// UTF-16 units (bytes in the given order) to UTF-8; an odd byte left over
// is U+FFFD.
std::string DecodeUtf16(const kernels::Utf16Kernel& kernel, std::string_view bytes, bool bigEndian) {
    const size_t count = bytes.size() / 2;
    const bool cut = bytes.size() % 2;
    auto measure = [&] { return kernel.outputLength(bytes.data(), count, bigEndian) + (cut ? 3 : 0); };
    auto write = [&](char* out) {
        char* end = kernel.write(bytes.data(), count, bigEndian, out);
        if (cut) Put(end, kReplacementBytes);
        return end + (cut ? 3 : 0);
    };
    return kernel.outputLength ? Measured({}, measure, write) : InWorstCaseRoom({}, write, 3 * count + 3);
}

// The valid prefix is copied as it is; the rest decoded.
std::string SanitizeWith(const kernels::Kernel& kernel, std::string_view text) {
    const size_t valid = kernel.validPrefix(text.data(), text.size());
    if (valid == text.size()) return std::string(text);
    const std::string_view head = text.substr(0, valid), rest = text.substr(valid);
    auto measure = [&] { return kernel.outputLength(rest.data(), rest.size()); };
    auto write = [&](char* out) { return kernel.write(rest.data(), rest.size(), out); };
    return kernel.outputLength ? Measured(head, measure, write)
                               : InWorstCaseRoom(head, write, 3 * rest.size());
}

std::string DecodeTextWith(const Decoders& decoders, std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.starts_with("\xEF\xBB\xBF"sv)) return SanitizeWith(*decoders.utf8, bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE\x00\x00"sv)) return DecodeUtf32<false>(bytes.substr(4));
    if (bytes.starts_with("\x00\x00\xFE\xFF"sv)) return DecodeUtf32<true>(bytes.substr(4));
    if (bytes.starts_with("\xFF\xFE"sv)) return DecodeUtf16(*decoders.utf16, bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"sv)) return DecodeUtf16(*decoders.utf16, bytes.substr(2), true);
    return SanitizeWith(*decoders.utf8, bytes);
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
    return DecodeTextWith(Chosen(), bytes);
}

std::string Sanitize(std::string_view text) {
    return SanitizeWith(*Chosen().utf8, text);
}

bool IsValid(std::string_view text) {
    return Chosen().utf8->validPrefix(text.data(), text.size()) == text.size();
}

const char* DecodePathName(DecodePath path) {
    switch (path) {
        case DecodePath::kScalar:
            return "scalar";
        case DecodePath::kSsse3:
            return "ssse3";
        case DecodePath::kAvx2:
            return "avx2";
    }
    return "?";
}

bool DecodePathRuns(DecodePath path) {
    return DecodersOf(path).utf8 != nullptr;
}

DecodePath ChosenDecodePath() {
    return ChosenPath();
}

std::string SanitizeOn(DecodePath path, std::string_view text) {
    return SanitizeWith(*DecodersOf(path).utf8, text);
}

bool IsValidOn(DecodePath path, std::string_view text) {
    return DecodersOf(path).utf8->validPrefix(text.data(), text.size()) == text.size();
}

std::string DecodeTextOn(DecodePath path, std::string_view bytes) {
    return DecodeTextWith(DecodersOf(path), bytes);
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
    return DecodeUtf16(*Chosen().utf16,
                       std::string_view(reinterpret_cast<const char*>(text.data()), 2 * text.size()),
                       std::endian::native == std::endian::big);
}

std::u32string ToUtf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out += Next(text, i);
    return out;
}

void AppendPattern(std::string& out, char32_t cp) {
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
        out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string FromCodePoint(char32_t cp) {
    std::string out;
    AppendPattern(out, (cp >= 0xD800 && cp <= 0xDFFF) || cp >= 0x110000 ? kReplacement : cp);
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
