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
        const V sums = _mm_maddubs_epi16(classes, _mm_setr_epi8(1, 3, 9, 27, 1, 3, 9, 27, 1, 3, 9, 27, 1, 3, 9, 27));
        _mm_store_si128(reinterpret_cast<V*>(out), _mm_madd_epi16(sums, _mm_set1_epi16(1)));
    }
    template <int K>
    static __m128i Lane(V x) {
        return x;
    }
};

#include "base/utf8_blocks.inl"

constexpr Kernel kSsse3{BlockValidPrefix, BlockOutputLength, BlockWrite};

}  // namespace

const Kernel* Ssse3() { return &kSsse3; }

}  // namespace cove::utf8::kernels

#else

namespace cove::utf8::kernels {
const Kernel* Ssse3() { return nullptr; }
}  // namespace cove::utf8::kernels

#endif
