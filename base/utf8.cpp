#include "base/utf8.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Sixteen bytes at a time (SSE2). For each byte of a block the classifier
// finds, from the three bytes before it and the three after, whether it is
// copied as it is (ASCII, or part of a valid sequence), starts an invalid
// part (one U+FFFD), or is a continuation byte inside that invalid part
// (nothing). Every byte is classified on its own, so the work per byte does
// not wait on the previous byte's result.

using Bytes = __m128i;

Bytes Splat(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }

// lo <= x <= hi, unsigned, per byte.
Bytes InRange(Bytes x, uint8_t lo, uint8_t hi) {
    const Bytes shifted = _mm_sub_epi8(x, Splat(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, Splat(static_cast<uint8_t>(hi - lo))), shifted);
}

Bytes Continuation(Bytes x) { return InRange(x, 0x80, 0xBF); }

// What a lead byte at each position of x0 makes of the bytes after it
// (x1, x2, x3: the same block one, two and three bytes on).
struct Leads {
    Bytes any;    // a lead byte
    Bytes owns1;  // it takes the next byte into its sequence
    Bytes owns2;  // and the one after
    Bytes owns3;  // and the one after that
    Bytes valid;  // its whole sequence is valid
};

Leads ReadLeads(Bytes x0, Bytes x1, Bytes c1, Bytes c2, Bytes c3) {
    const Bytes lead2 = InRange(x0, 0xC2, 0xDF), lead3 = InRange(x0, 0xE0, 0xEF), lead4 = InRange(x0, 0xF0, 0xF4);
    // Second bytes narrowed by the lead: no overlong forms, no surrogates, nothing past U+10FFFF.
    const Bytes bad = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x0, Splat(0xE0)), InRange(x1, 0x80, 0x9F)),
                     _mm_and_si128(_mm_cmpeq_epi8(x0, Splat(0xED)), InRange(x1, 0xA0, 0xBF))),
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x0, Splat(0xF0)), InRange(x1, 0x80, 0x8F)),
                     _mm_and_si128(_mm_cmpeq_epi8(x0, Splat(0xF4)), InRange(x1, 0x90, 0xBF))));
    const Bytes second = _mm_andnot_si128(bad, c1);
    Leads leads;
    leads.any = _mm_or_si128(_mm_or_si128(lead2, lead3), lead4);
    leads.owns1 = _mm_and_si128(leads.any, second);
    leads.owns2 = _mm_and_si128(_mm_and_si128(_mm_or_si128(lead3, lead4), second), c2);
    leads.owns3 = _mm_and_si128(_mm_and_si128(lead4, second), _mm_and_si128(c2, c3));
    leads.valid = _mm_or_si128(_mm_or_si128(_mm_and_si128(lead2, leads.owns1), _mm_and_si128(lead3, leads.owns2)),
                               leads.owns3);
    return leads;
}

// Bit masks of one block: bytes copied as they are, bytes that start an
// invalid part.
struct BlockKinds {
    uint32_t raw;
    uint32_t replaced;
};

// `now` moved on by N bytes, its first N bytes taken from the end of `before`.
template <int N>
Bytes Later(Bytes now, Bytes before) {
    return _mm_or_si128(_mm_slli_si128(now, N), _mm_srli_si128(before, 16 - N));
}

// Classifies the blocks of a text in order; the leads of each block are kept
// for the continuation bytes at the start of the next.
class Classifier {
public:
    // p points at the block, with three readable bytes after it.
    __attribute__((always_inline)) BlockKinds Next(const char* p) {
        auto load = [p](int offset) { return _mm_loadu_si128(reinterpret_cast<const Bytes*>(p + offset)); };
        const Bytes x0 = load(0);
        if (_mm_movemask_epi8(x0) == 0) {  // ASCII: nothing continues into the next block
            before_ = Leads{};
            return {0xFFFFu, 0};
        }
        const Bytes cont0 = Continuation(x0);
        const Leads now = ReadLeads(x0, load(1), Continuation(load(1)), Continuation(load(2)), Continuation(load(3)));
        const Bytes owns1 = Later<1>(now.owns1, before_.owns1), valid1 = Later<1>(now.valid, before_.valid);
        const Bytes owns2 = Later<2>(now.owns2, before_.owns2), valid2 = Later<2>(now.valid, before_.valid);
        const Bytes owns3 = Later<3>(now.owns3, before_.owns3), valid3 = Later<3>(now.valid, before_.valid);
        before_ = now;
        const Bytes owned = _mm_or_si128(_mm_or_si128(owns1, owns2), owns3);
        const Bytes ownerValid = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(owns1, valid1), _mm_and_si128(owns2, valid2)), _mm_and_si128(owns3, valid3));
        const Bytes ascii = _mm_cmpgt_epi8(x0, _mm_set1_epi8(-1));
        const Bytes raw = _mm_or_si128(
            ascii, _mm_or_si128(_mm_and_si128(now.any, now.valid), _mm_and_si128(cont0, ownerValid)));
        const Bytes skipped = _mm_andnot_si128(ownerValid, _mm_and_si128(cont0, owned));
        const auto rawBits = static_cast<uint32_t>(_mm_movemask_epi8(raw));
        const auto skipBits = static_cast<uint32_t>(_mm_movemask_epi8(skipped));
        return {rawBits, ~(rawBits | skipBits) & 0xFFFFu};
    }

private:
    Leads before_{};
};

constexpr size_t kBlock = 16, kAfter = 3;

// The block at `at` of text with three bytes after it: in place where the
// text has them, else copied into `window` with zeros (ASCII, which never
// continues a sequence) beyond the text.
const char* Around(std::string_view text, size_t at, char (&window)[kBlock + kAfter]) {
    if (at + kBlock + kAfter <= text.size()) return text.data() + at;
    std::memset(window, 0, sizeof window);
    std::memcpy(window, text.data() + at, std::min(text.size() - at, sizeof window));
    return window;
}

size_t ValidPrefix(std::string_view text) {
    char window[kBlock + kAfter];
    Classifier classifier;
    for (size_t at = 0; at < text.size(); at += kBlock) {
        const BlockKinds kinds = classifier.Next(Around(text, at, window));
        // Bytes past the end read as ASCII: a first fault is always inside the text.
        if (kinds.raw != 0xFFFFu) return at + static_cast<size_t>(__builtin_ctz(~kinds.raw & 0xFFFFu));
    }
    return text.size();
}

// Writes the block's bytes with its invalid parts replaced; returns the end.
char* WriteBlock(char* w, const char* p, BlockKinds kinds, size_t count) {
    const uint32_t inside = count == kBlock ? 0xFFFFu : (1u << count) - 1;
    uint32_t notRaw = ~kinds.raw & inside;
    char block[2 * kBlock];  // the block, readable a whole block past any byte of it
    std::memcpy(block, p, kBlock);
    size_t k = 0;
    while (true) {
        // The run of bytes copied as they are, up to the next one that is not.
        const size_t stop = notRaw ? static_cast<size_t>(__builtin_ctz(notRaw)) : count;
        std::memcpy(w, block + k, kBlock);  // the buffer has room for a whole block more
        w += stop - k;
        if (stop >= count) return w;
        std::memcpy(w, "\xEF\xBF\xBD", 4);
        w += 3 * ((kinds.replaced >> stop) & 1);
        k = stop + 1;
        notRaw &= notRaw - 1;
    }
}

void SanitizeInto(std::string& out, std::string_view text) {
    // Room for the worst case (every byte a U+FFFD) and one block more,
    // left uninitialised: only written bytes are kept.
    std::unique_ptr<char[]> buffer(new char[text.size() * 3 + kBlock + 4]);
    char* w = buffer.get();
    char window[kBlock + kAfter];
    Classifier classifier;
    for (size_t at = 0; at < text.size(); at += kBlock) {
        const char* p = Around(text, at, window);
        const BlockKinds kinds = classifier.Next(p);
        const size_t count = std::min(kBlock, text.size() - at);
        if (kinds.raw == 0xFFFFu && count == kBlock) {
            std::memcpy(w, p, kBlock);
            w += kBlock;
            continue;
        }
        w = WriteBlock(w, p, kinds, count);
    }
    out.append(buffer.get(), static_cast<size_t>(w - buffer.get()));
}

#else
// Whether the 8 bytes at p are all ASCII.
bool AsciiWord(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

// The length of the longest valid UTF-8 prefix of text (a U+FFFD already in
// the text is valid). ASCII runs are skipped eight bytes at a time.
size_t ValidPrefix(std::string_view text) {
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        while (i + 16 <= size && AsciiWord(data + i) && AsciiWord(data + i + 8)) i += 16;
        if (static_cast<uint8_t>(data[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (Next(text, i) == kReplacement && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD"))
            return start;
    }
    return size;
}

// Appends the sanitized form of text (which starts at an invalid or any
// byte) to out, writing into a buffer sized for the worst case (every byte
// a U+FFFD) and trimmed at the end.
void SanitizeInto(std::string& out, std::string_view text) {
    const size_t base = out.size();
    out.resize(base + text.size() * 3);
    char* w = out.data() + base;
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size && AsciiWord(data + i)) {
            std::memcpy(w, data + i, 8);
            w += 8, i += 8;
            continue;
        }
        const uint8_t b0 = static_cast<uint8_t>(data[i]);
        if (b0 < 0x80) {
            *w++ = static_cast<char>(b0);
            ++i;
            continue;
        }
        const size_t start = i;
        if (Next(text, i) == kReplacement && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
            std::memcpy(w, "\xEF\xBF\xBD", 3);
            w += 3;
        } else {
            std::memcpy(w, data + start, i - start);
            w += i - start;
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

#endif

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

std::string Sanitize(std::string_view text) {
    const size_t valid = ValidPrefix(text);
    std::string out(text.substr(0, valid));
    if (valid < text.size()) SanitizeInto(out, text.substr(valid));
    return out;
}

bool IsValid(std::string_view text) { return ValidPrefix(text) == text.size(); }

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
