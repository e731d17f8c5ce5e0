// The block decoder on sixteen bytes at a time (SSSE3 and POPCNT; this file
// is compiled with them, and used only where the processor has them).
#include "base/utf8_kernels.h"

#if defined(__SSSE3__) && defined(__POPCNT__)
#include <tmmintrin.h>

#include <cstdint>

namespace cove::utf8::kernels {
namespace {

struct Ops {
    using V = __m128i;
    static constexpr size_t kWidth = 16;

    static V Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static void Store(char* p, V x) { _mm_storeu_si128(reinterpret_cast<V*>(p), x); }
    static V Splat(char b) { return _mm_set1_epi8(b); }
    static V Zero() { return _mm_setzero_si128(); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static V Eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V Gt(V a, V b) { return _mm_cmpgt_epi8(a, b); }  // signed
    static V Sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static V SubSat(V a, V b) { return _mm_subs_epu8(a, b); }
    static V Max(V a, V b) { return _mm_max_epu8(a, b); }
    static uint32_t Mask(V x) { return static_cast<uint32_t>(_mm_movemask_epi8(x)); }
    static V HighNibbles(V x) { return _mm_and_si128(_mm_srli_epi16(x, 4), _mm_set1_epi8(0x0F)); }
    // table[index] per byte (index 0-15).
    static V Lookup(const uint8_t (&table)[16], V index) {
        return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const V*>(table)), index);
    }
    // The block moved on by N bytes, its first N from the end of `before`.
    template <int N>
    static V Later(V now, V before) {
        return _mm_alignr_epi8(now, before, 16 - N);
    }
    // c0 + 3 c1 + 9 c2 + 27 c3 for each group of four bytes.
    static void GroupIndexes(V classes, uint32_t* out) {
        const V sums =
            _mm_maddubs_epi16(classes, _mm_setr_epi8(1, 3, 9, 27, 1, 3, 9, 27, 1, 3, 9, 27, 1, 3, 9, 27));
        _mm_store_si128(reinterpret_cast<V*>(out), _mm_madd_epi16(sums, _mm_set1_epi16(1)));
    }
    template <int K>
    static __m128i Lane(V x) {
        return x;
    }
};

#include "base/utf8_blocks.inl"

constexpr Kernel kSsse3{BlockValidPrefix, BlockOutputLength, BlockWrite};

// UTF-16, eight units a step. Each unit makes one to three bytes: the
// first half of a surrogate pair the first two bytes of its code point, the
// second half the last two, a lone surrogate the three of U+FFFD. They are
// worked out side by side from the units, the ones before and the ones
// after, then put in place four units at a time by a table shuffle (81
// cases) as in the UTF-8 writer; a step of ASCII alone is narrowed at once.
#include "base/utf16_units.inl"

struct Utf16Groups {
    alignas(16) uint8_t shuffle[81][16];
    uint8_t length[81];
};

// Sources hold the first byte and the second of four units at 0-7 (two by
// unit) and the third at 8-15 (in the low byte of each pair).
constexpr Utf16Groups MakeUtf16Groups() {
    Utf16Groups t{};
    for (int index = 0; index < 81; ++index) {
        int out = 0;
        for (int k = 0, rest = index; k < 4; ++k, rest /= 3) {
            t.shuffle[index][out++] = static_cast<uint8_t>(2 * k);
            if (rest % 3 >= 1) t.shuffle[index][out++] = static_cast<uint8_t>(2 * k + 1);
            if (rest % 3 == 2) t.shuffle[index][out++] = static_cast<uint8_t>(8 + 2 * k);
        }
        t.length[index] = static_cast<uint8_t>(out);
        while (out < 16) t.shuffle[index][out++] = 0x80;
    }
    return t;
}

constexpr Utf16Groups kUtf16Groups = MakeUtf16Groups();

__m128i Units(const char* p, bool bigEndian) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return bigEndian
               ? _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14))
               : v;
}

__m128i Set16(int value) {
    return _mm_set1_epi16(static_cast<short>(value));
}

// Per unit, 0xFFFF where the unit's bits under mask equal value.
__m128i Is(__m128i units, int mask, int value) {
    return _mm_cmpeq_epi16(_mm_and_si128(units, Set16(mask)), Set16(value));
}

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Eight units (with the one before each and the one after) as bytes.
struct StepBytes {
    __m128i firstTwo;  // the first byte and the second, by unit
    __m128i third;     // the third, in the low byte
    __m128i classes;   // 0, 1 or 2 for one, two or three bytes
};

StepBytes Step(__m128i u, __m128i before, __m128i after) {
    const __m128i below80 = Is(u, 0xFF80, 0), below800 = Is(u, 0xF800, 0);
    const __m128i first = _mm_and_si128(Is(u, 0xFC00, 0xD800), Is(after, 0xFC00, 0xDC00));
    const __m128i second = _mm_and_si128(Is(u, 0xFC00, 0xDC00), Is(before, 0xFC00, 0xD800));
    const __m128i paired = _mm_or_si128(first, second);
    const __m128i lone = _mm_andnot_si128(paired, Is(u, 0xF800, 0xD800));
    const __m128i shifted6 = _mm_srli_epi16(u, 6);
    const __m128i low6 = _mm_or_si128(_mm_and_si128(u, Set16(0x3F)), Set16(0x80));
    const __m128i middle6 = _mm_or_si128(_mm_and_si128(shifted6, Set16(0x3F)), Set16(0x80));
    // Plain units: U, or a lead and one or two continuation bytes.
    __m128i lead = Select(below80, u,
                          Select(below800, _mm_or_si128(shifted6, Set16(0xC0)),
                                 _mm_or_si128(_mm_srli_epi16(u, 12), Set16(0xE0))));
    __m128i next = Select(below800, low6, middle6);
    // A pair's first half: bits 20-10 of the code point are its ten bits plus 0x40.
    const __m128i top = _mm_add_epi16(_mm_and_si128(u, Set16(0x3FF)), Set16(0x40));
    lead = Select(first, _mm_or_si128(_mm_srli_epi16(top, 8), Set16(0xF0)), lead);
    next = Select(first, _mm_or_si128(_mm_and_si128(_mm_srli_epi16(top, 2), Set16(0x3F)), Set16(0x80)), next);
    // Its second half: two bits of the first half, then its own ten.
    const __m128i joined = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(before, Set16(3)), 4),
                                        _mm_and_si128(shifted6, Set16(0x0F)));
    lead = Select(second, _mm_or_si128(joined, Set16(0x80)), lead);
    next = Select(second, low6, next);
    lead = Select(lone, Set16(0xEF), lead);
    next = Select(lone, Set16(0xBF), next);
    const __m128i third = Select(lone, Set16(0xBD), low6);
    const __m128i classes = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(Set16(2), below80), below800), paired);
    return {_mm_or_si128(lead, _mm_slli_epi16(next, 8)), third, classes};
}

// The units before and after the eight at i (zero before the first).
__m128i Before(const char* units, size_t i, __m128i u, bool bigEndian) {
    return i ? Units(units + 2 * i - 2, bigEndian) : _mm_slli_si128(u, 2);
}

size_t Utf16OutputLength(const char* units, size_t count, bool bigEndian) {
    size_t length = 0, i = 0;
    for (; i + 8 < count; i += 8) {  // a unit after the step, for its last unit
        const __m128i u = Units(units + 2 * i, bigEndian);
        const StepBytes bytes = Step(u, Before(units, i, u, bigEndian), Units(units + 2 * i + 2, bigEndian));
        const __m128i sums = _mm_sad_epu8(bytes.classes, _mm_setzero_si128());
        length += 8 + static_cast<size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
    return length + UnitsLength(units, i, count, count, bigEndian);
}

char* WriteUnitGroup(char* w, __m128i source, uint32_t index) {
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kUtf16Groups.shuffle[index]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(source, shuffle));
    return w + kUtf16Groups.length[index];
}

char* Utf16Write(const char* units, size_t count, bool bigEndian, char* w) {
    size_t i = 0;
    for (; i + 8 < count; i += 8) {
        const __m128i u = Units(units + 2 * i, bigEndian);
        if (_mm_movemask_epi8(Is(u, 0xFF80, 0)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(u, u));
            w += 8;
            continue;
        }
        const StepBytes bytes = Step(u, Before(units, i, u, bigEndian), Units(units + 2 * i + 2, bigEndian));
        // c0 + 3 c1 + 9 c2 + 27 c3 by four units.
        alignas(16) int32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums),
                        _mm_madd_epi16(bytes.classes, _mm_setr_epi16(1, 3, 9, 27, 1, 3, 9, 27)));
        w = WriteUnitGroup(w, _mm_unpacklo_epi64(bytes.firstTwo, bytes.third),
                           static_cast<uint32_t>(sums[0] + sums[1]));
        w = WriteUnitGroup(w, _mm_unpackhi_epi64(bytes.firstTwo, bytes.third),
                           static_cast<uint32_t>(sums[2] + sums[3]));
    }
    return UnitsWrite(units, i, count, count, bigEndian, w);
}

constexpr Utf16Kernel kSsse3Utf16{Utf16OutputLength, Utf16Write};

}  // namespace

const Kernel* Ssse3() {
    return &kSsse3;
}
const Utf16Kernel* Ssse3Utf16() {
    return &kSsse3Utf16;
}

}  // namespace cove::utf8::kernels

#else

namespace cove::utf8::kernels {
const Kernel* Ssse3() {
    return nullptr;
}
const Utf16Kernel* Ssse3Utf16() {
    return nullptr;
}
}  // namespace cove::utf8::kernels

#endif
