// The block decoder on 32 bytes at a time (AVX2 and POPCNT; this file is
// compiled with them, and used only where the processor has them).
#include "base/utf8_kernels.h"

#if defined(__AVX2__) && defined(__POPCNT__)
#include <immintrin.h>

#include <cstdint>

namespace cove::utf8::kernels {
namespace {

struct Ops {
    using V = __m256i;
    static constexpr size_t kWidth = 32;

    static V Load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static void Store(char* p, V x) { _mm256_storeu_si256(reinterpret_cast<V*>(p), x); }
    static V Splat(char b) { return _mm256_set1_epi8(b); }
    static V Zero() { return _mm256_setzero_si256(); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    static V Eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V Gt(V a, V b) { return _mm256_cmpgt_epi8(a, b); }  // signed
    static V Sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V SubSat(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V Max(V a, V b) { return _mm256_max_epu8(a, b); }
    static uint32_t Mask(V x) { return static_cast<uint32_t>(_mm256_movemask_epi8(x)); }
    static V HighNibbles(V x) { return _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F)); }
    // table[index] per byte (index 0-15); the shuffle works within each
    // half, so both halves hold the table.
    static V Lookup(const uint8_t (&table)[16], V index) {
        return _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table))), index);
    }
    // The block moved on by N bytes, its first N from the end of `before`.
    template <int N>
    static V Later(V now, V before) {
        return _mm256_alignr_epi8(now, _mm256_permute2x128_si256(before, now, 0x21), 16 - N);
    }
    // c0 + 3 c1 + 9 c2 + 27 c3 for each group of four bytes.
    static void GroupIndexes(V classes, uint32_t* out) {
        const V sums = _mm256_maddubs_epi16(
            classes, _mm256_setr_epi8(1, 3, 9, 27, 1, 3, 9, 27, 1, 3, 9, 27, 1, 3, 9, 27, 1, 3, 9, 27, 1, 3,
                                      9, 27, 1, 3, 9, 27, 1, 3, 9, 27));
        _mm256_store_si256(reinterpret_cast<V*>(out), _mm256_madd_epi16(sums, _mm256_set1_epi16(1)));
    }
    template <int K>
    static __m128i Lane(V x) {
        return _mm256_extracti128_si256(x, K);
    }
};

#include "base/utf8_blocks.inl"

constexpr Kernel kAvx2{BlockValidPrefix, BlockOutputLength, BlockWrite};

}  // namespace

const Kernel* Avx2() {
    return &kAvx2;
}

}  // namespace cove::utf8::kernels

#else

namespace cove::utf8::kernels {
const Kernel* Avx2() {
    return nullptr;
}
}  // namespace cove::utf8::kernels

#endif
