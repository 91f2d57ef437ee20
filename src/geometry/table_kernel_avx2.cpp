// The AVX2 kernel: four grid points at a time, one in each 64-bit lane, its
// 32-bit values in the low half, which is what the signed multiply reads.
// The 32-bit operations act on both halves, of which only the low one is
// used; values are packed only to be stored.
#if defined(__x86_64__)

#include "geometry/table_kernels.hpp"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace lc {
namespace {

struct Avx2Ops {
    using I32 = __m256i;
    using I64 = __m256i;
    using Count = __m128i;
    static constexpr uint32_t width = 4;

    static __m128i pack(__m256i v) {
        return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
    }
    static I32 load(const int32_t *v) {
        return _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v)));
    }
    static void store(int32_t *v, I32 a) { _mm_storeu_si128(reinterpret_cast<__m128i *>(v), pack(a)); }
    static I32 splat32(int32_t v) { return _mm256_set1_epi32(v); }
    static I64 splat64(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
    static Count count(unsigned n) { return _mm_cvtsi32_si128(static_cast<int>(n)); }
    static I64 mul(I32 a, I32 b) { return _mm256_mul_epi32(a, b); }
    static I64 add64(I64 a, I64 b) { return _mm256_add_epi64(a, b); }
    static I64 sub64(I64 a, I64 b) { return _mm256_sub_epi64(a, b); }
    static I64 shift_left(I64 a, Count n) { return _mm256_sll_epi64(a, n); }
    static I64 shift_right(I64 a, Count n) { return _mm256_srl_epi64(a, n); }
    static I64 greater64(I64 a, I64 b) { return _mm256_cmpgt_epi64(a, b); }
    static I32 narrow(I64 a) { return a; }
    static I64 widen(I32 a) { return _mm256_cvtepi32_epi64(pack(a)); }
    static I32 add32(I32 a, I32 b) { return _mm256_add_epi32(a, b); }
    static I32 greater32(I32 a, I32 b) { return _mm256_cmpgt_epi32(a, b); }
    static I32 equal32(I32 a, I32 b) { return _mm256_cmpeq_epi32(a, b); }
    static I32 select(I32 mask, I32 a, I32 b) { return _mm256_blendv_epi8(b, a, mask); }
    static I32 abs32(I32 a) { return _mm256_abs_epi32(a); }
    static I32 and32(I32 a, I32 b) { return _mm256_and_si256(a, b); }
    static I32 or32(I32 a, I32 b) { return _mm256_or_si256(a, b); }
    static I32 xor32(I32 a, I32 b) { return _mm256_xor_si256(a, b); }
    static I32 pair_words(I32 low, I32 high) { return _mm256_blend_epi16(low, _mm256_slli_epi32(high, 16), 0xaa); }
    static I64 root_estimate(I32 s, double scale) {
        const __m256d root = _mm256_sqrt_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(pack(s)), _mm256_set1_pd(scale)));
        return _mm256_cvtepu32_epi64(_mm256_cvtpd_epi32(root));
    }
    static void store_cells(uint16_t *cells, I32 words) {
        const __m128i w = pack(words);
        const uint32_t lanes[4] = {
            static_cast<uint32_t>(_mm_cvtsi128_si32(w)), static_cast<uint32_t>(_mm_extract_epi32(w, 1)),
            static_cast<uint32_t>(_mm_extract_epi32(w, 2)), static_cast<uint32_t>(_mm_extract_epi32(w, 3))};
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            std::memcpy(cells + i * words_per_cell, &lanes[i], sizeof lanes[i]);
    }
    static uint32_t any(I32 bits) {
        __m128i low = pack(bits);
        low = _mm_or_si128(low, _mm_srli_si128(low, 8));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(low, _mm_srli_si128(low, 4))));
    }
};

} // namespace
} // namespace lc

#include "geometry/table_kernel_passes.hpp"

#pragma GCC pop_options

namespace lc {

FoldedRowKernel avx2_row_kernel(bool with_c2, bool with_c4) {
    return TablePasses<Avx2Ops>::for_shape(with_c2, with_c4);
}

} // namespace lc

#endif
