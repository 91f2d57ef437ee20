// The SSE4.2 kernel: two grid points at a time, laid out as in the AVX2
// kernel (table_kernel_avx2.cpp).
#if defined(__x86_64__)

#include "geometry/table_kernels.hpp"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("sse4.2")

namespace lc {
namespace {

// The operations that TablePasses is built on, for two points in one register. Results are
// meaningful in the low half of each 64-bit lane; the high half may hold leftovers, so whatever
// leaves the register takes the low halves alone.
struct Sse42Ops {
    using I32 = __m128i;
    using I64 = __m128i;
    using Count = __m128i;
    static constexpr uint32_t width = 2;

    static __m128i pack(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)); }
    // Reads exactly eight bytes. Zero-filling the high halves does no harm to negative values,
    // since mul reads the low halves as signed.
    static I32 load(const int32_t *v) {
        return _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(v)));
    }
    static void store(int32_t *v, I32 a) { _mm_storel_epi64(reinterpret_cast<__m128i *>(v), pack(a)); }
    static I32 splat32(int32_t v) { return _mm_set1_epi32(v); }
    static I64 splat64(uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }
    static Count count(unsigned n) { return _mm_cvtsi32_si128(static_cast<int>(n)); }
    static I64 mul(I32 a, I32 b) { return _mm_mul_epi32(a, b); }
    static I64 add64(I64 a, I64 b) { return _mm_add_epi64(a, b); }
    static I64 sub64(I64 a, I64 b) { return _mm_sub_epi64(a, b); }
    static I64 shift_left(I64 a, Count n) { return _mm_sll_epi64(a, n); }
    // The shift is logical, yet for counts up to 32 the low half equals that of an arithmetic
    // shift; only the high half differs for a negative sum.
    static I64 shift_right(I64 a, Count n) { return _mm_srl_epi64(a, n); }
    static I64 greater64(I64 a, I64 b) { return _mm_cmpgt_epi64(a, b); }
    static I32 narrow(I64 a) { return a; }
    // Unlike narrow, this has work to do: the high half must become copies of the sign before
    // 64-bit sums or comparisons.
    static I64 widen(I32 a) { return _mm_cvtepi32_epi64(pack(a)); }
    static I32 add32(I32 a, I32 b) { return _mm_add_epi32(a, b); }
    static I32 greater32(I32 a, I32 b) { return _mm_cmpgt_epi32(a, b); }
    static I32 equal32(I32 a, I32 b) { return _mm_cmpeq_epi32(a, b); }
    // The intrinsic takes its second operand where the mask is set, hence b before a.
    static I32 select(I32 mask, I32 a, I32 b) { return _mm_blendv_epi8(b, a, mask); }
    static I32 abs32(I32 a) { return _mm_abs_epi32(a); }
    static I32 and32(I32 a, I32 b) { return _mm_and_si128(a, b); }
    static I32 or32(I32 a, I32 b) { return _mm_or_si128(a, b); }
    static I32 xor32(I32 a, I32 b) { return _mm_xor_si128(a, b); }
    // The odd 16-bit words come from the shifted `high`: low 0x00012345 and high 0x0006789a give
    // 0x789a2345.
    static I32 pair_words(I32 low, I32 high) { return _mm_blend_epi16(low, _mm_slli_epi32(high, 16), 0xaa); }
    // The conversion rounds in the current rounding mode. A negative s gives NaN, which converts
    // to 0x80000000, so the result has a meaning only for s >= 0.
    static I64 root_estimate(I32 s, double scale) {
        const __m128d root = _mm_sqrt_pd(_mm_mul_pd(_mm_cvtepi32_pd(pack(s)), _mm_set1_pd(scale)));
        return _mm_cvtepu32_epi64(_mm_cvtpd_epi32(root));
    }
    // The low halves of the two lanes are 32-bit lanes 0 and 2.
    static void store_cells(uint16_t *cells, I32 words) {
        // Four bytes go to each cell; its third and fourth words stay as they were.
        const auto first = static_cast<uint32_t>(_mm_cvtsi128_si32(words));
        const auto second = static_cast<uint32_t>(_mm_extract_epi32(words, 2));
        std::memcpy(cells, &first, sizeof first);
        std::memcpy(cells + words_per_cell, &second, sizeof second);
    }
    static uint32_t any(I32 bits) {
        return static_cast<uint32_t>(_mm_cvtsi128_si32(bits) | _mm_extract_epi32(bits, 2));
    }
};

} // namespace
} // namespace lc

#include "geometry/table_kernel_passes.hpp"

#pragma GCC pop_options

namespace lc {

FoldedRowKernel sse42_row_kernel(bool with_c2, bool with_c4) {
    return TablePasses<Sse42Ops>::for_shape(with_c2, with_c4);
}

} // namespace lc

#endif
