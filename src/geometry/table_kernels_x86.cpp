// The x86-64 kernels: two (SSE4.2) or four (AVX2) grid points at a time,
// one per 64-bit lane, with the 32-bit values in the low half of each lane.
// Products are the signed 32 x 32 -> 64-bit multiply of the low halves;
// the 32-bit comparisons and the absolute value act on both halves, of
// which only the low one is used. Between the passes the values are kept
// packed, four bytes each.
#if defined(__x86_64__)

#include "geometry/table_kernels.hpp"

#include <immintrin.h>

#include <cstring>

// The attribute turns the instruction set on for single functions, leaving the rest of the unit at
// the baseline. A helper that uses these intrinsics needs it too, or the compiler refuses to
// inline them.
#define LC_SSE42 __attribute__((target("sse4.2")))
#define LC_AVX2 __attribute__((target("avx2")))

namespace lc {
namespace {

// Bytes 0-3 of a cell: the x word, then the y word (little-endian).
inline void store_cell_words(uint16_t *cell, uint32_t words) { std::memcpy(cell, &words, sizeof words); }

// ---- SSE4.2: two points

LC_SSE42 inline __m128i sse_lanes(uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }

// Two packed 32-bit values, one in each 64-bit lane.
LC_SSE42 inline __m128i sse_load_pair(const int32_t *values) {
    // Loads eight bytes and no more, so the last pair of an array can be read without touching
    // what follows it.
    return _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(values)));
}

// The shuffle brings 32-bit lanes 0 and 2 together at the bottom, and the store writes just those
// eight bytes.
LC_SSE42 inline void sse_store_pair(int32_t *values, __m128i lanes) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(values), _mm_shuffle_epi32(lanes, _MM_SHUFFLE(3, 1, 2, 0)));
}

// The addend joins the full 64-bit product before any shift, so no bits of the product are lost
// ahead of the rounding.
LC_SSE42 inline __m128i sse_sum(__m128i a, __m128i b, __m128i add) { return _mm_add_epi64(_mm_mul_epi32(a, b), add); }

// A logical shift serves for signed sums because only the low half is used, and for f up to 32
// that half is the same as after an arithmetic shift. A sum of -8 with f = 2 leaves 0xfffffffe, or
// -2, in the low half and 0x3fffffff above it.
LC_SSE42 inline __m128i sse_product(__m128i a, __m128i b, __m128i add, __m128i f) {
    return _mm_srl_epi64(sse_sum(a, b, add), f);
}

// Three passes over a run of points: roots gives radii, factors turns radii into factors in place,
// and words multiplies the scaled offsets by those factors. Each pass takes whole pairs and leaves
// an odd last point to the scalar folded_ function of the same step, which must therefore round
// exactly alike.
struct Sse42Passes {
    // fx_sqrtx of each sum: the double root, put right as nearest_root
    // does; 0 where a sum is not positive.
    LC_SSE42 static void roots(const int32_t *square_x, int32_t square_y, uint32_t n, int32_t *radii,
                               const FoldedTable &t) {
        const __m128i f = _mm_cvtsi32_si128(static_cast<int>(t.frac_bits));
        const __m128d scale = _mm_set1_pd(t.root_scale);
        const __m128i row_square = _mm_set1_epi32(square_y);
        const __m128i all_ones = _mm_set1_epi64x(-1);
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            // The two sums stay packed in the low 64 bits, the form that the conversions to double
            // and to 64 bits read.
            const __m128i s =
                _mm_add_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(square_x + i)), row_square);
            const __m128d estimate = _mm_sqrt_pd(_mm_mul_pd(_mm_cvtepi32_pd(s), scale));
            // The estimate is rounded to an integer here, and the comparisons below correct it by
            // at most one either way. Where s is negative it is NaN and m is meaningless until the
            // final mask clears it.
            const __m128i m = _mm_cvtepu32_epi64(_mm_cvtpd_epi32(estimate));
            // The sign is extended before the shift, as s 2^f can need more than 32 bits.
            const __m128i shifted = _mm_sll_epi64(_mm_cvtepi32_epi64(s), f);
            const __m128i square = _mm_mul_epu32(m, m);
            // The root rounds up to m + 1 when the argument exceeds m^2 + m, the integer form of
            // (m + 1/2)^2. With m = 3 the bound is 12: an argument of 12 keeps 3, and 13 gives 4.
            const __m128i up = _mm_cmpgt_epi64(shifted, _mm_add_epi64(square, m));
            // The same test at m - 1/2: where it fails, the root is m - 1. With m = 3 the bound is
            // 6, so an argument of 6 gives 2 and 7 keeps 3.
            const __m128i stays = _mm_cmpgt_epi64(shifted, _mm_sub_epi64(square, m));
            // m + up - down, the masks being -1 for true: m - up - stays - 1.
            const __m128i root = _mm_sub_epi64(_mm_sub_epi64(m, up), _mm_sub_epi64(stays, all_ones));
            // The 32-bit mask is widened to cover the whole lane of `root`. It also clears the -1
            // that the correction yields for s = 0.
            const __m128i positive = _mm_cvtepi32_epi64(_mm_cmpgt_epi32(s, _mm_setzero_si128()));
            sse_store_pair(radii + i, _mm_and_si128(root, positive));
        }
        // At most one point is left here.
        folded_roots(square_x + i, square_y, n - i, radii + i, t);
    }

    // Evaluates the polynomial in the radius and limits it, overwriting each radius with its
    // factor. The shape is fixed at compile time, so an absent C2 or C4 term costs nothing in the
    // loop.
    template <bool with_c2, bool with_c4>
    LC_SSE42 static void factors(int32_t *values, uint32_t n, const FoldedTable &t) {
        const __m128i f = _mm_cvtsi32_si128(static_cast<int>(t.frac_bits));
        const __m128i half = sse_lanes(t.half);
        const __m128i c1_half = sse_lanes(t.c1_half);
        const __m128i c2 = _mm_set1_epi32(t.c2);
        const __m128i c3 = _mm_set1_epi32(t.c3);
        const __m128i c4 = _mm_set1_epi32(t.c4);
        const __m128i one = _mm_set1_epi32(t.one);
        const __m128i fit_limit = _mm_set1_epi32(t.fit_limit);
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            const __m128i r = sse_load_pair(values + i);
            const __m128i r2 = sse_product(r, r, half, f);
            __m128i k = sse_product(r2, c3, c1_half, f);
            // The 64-bit addition acts as a wrapping 32-bit one for the low halves: leftovers in
            // the high halves cannot carry downwards.
            if constexpr (with_c2)
                k = _mm_add_epi64(k, sse_product(r, c2, half, f));
            // r times r2 is rounded and shifted back before C4 multiplies it, since the multiply
            // reads only 32 bits of each operand. Another grouping would round differently and
            // change the words.
            if constexpr (with_c4)
                k = _mm_add_epi64(k, sse_product(c4, sse_product(r, r2, half, f), half, f));
            // Makes the factor positive: -5 becomes 5, and 0 becomes `one`. The or is enough
            // because the absolute value of 0 has no bits set.
            k = _mm_or_si128(_mm_abs_epi32(k), _mm_and_si128(_mm_cmpeq_epi32(k, _mm_setzero_si128()), one));
            // Both outcomes are computed and the mask picks one. A factor above the limit is
            // multiplied by it, not clamped to it: with f = 10, half = 512, k = 3072 and a limit
            // of 512, the result is 1536.
            sse_store_pair(values + i,
                           _mm_blendv_epi8(k, sse_product(k, fit_limit, half, f), _mm_cmpgt_epi32(k, fit_limit)));
        }
        folded_factors<with_c2, with_c4>(values + i, n - i, t);
    }

    // Writes the x and y words of each cell and returns all shifted sums or'ed together, from
    // which the caller can judge the whole run with one test.
    LC_SSE42 static uint32_t words(uint16_t *cells, const int32_t *scaled_x, int32_t scaled_y, const int32_t *factors,
                                   uint32_t n, const FoldedTable &t) {
        const __m128i word_shift = _mm_cvtsi32_si128(static_cast<int>(t.word_shift));
        const __m128i axis_x_half = sse_lanes(t.axis_x_half);
        const __m128i axis_y_half = sse_lanes(t.axis_y_half);
        const __m128i word_mask = _mm_set1_epi32(static_cast<int>(t.word_mask));
        // The multiplication copies the 16-bit pattern into both halves, one for the x word and
        // one for the y word.
        const __m128i signs = _mm_set1_epi32(static_cast<int>(word_sign * 0x10001u));
        const __m128i row_scaled = _mm_set1_epi32(scaled_y);
        __m128i seen = _mm_setzero_si128();
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            const __m128i factor = sse_load_pair(factors + i);
            const __m128i x = _mm_srl_epi64(sse_sum(sse_load_pair(scaled_x + i), factor, axis_x_half), word_shift);
            const __m128i y = _mm_srl_epi64(sse_sum(row_scaled, factor, axis_y_half), word_shift);
            // Gathered before the mask, which would cut off the high bits that show a position too
            // large for its word.
            seen = _mm_or_si128(seen, _mm_or_si128(x, y));
            // Both values are masked before y moves up 16 bits, so the excess bits of x cannot
            // spill into the y word. The signs are flipped last and do not enter `seen`.
            const __m128i words = _mm_xor_si128(
                _mm_or_si128(_mm_and_si128(x, word_mask), _mm_slli_epi64(_mm_and_si128(y, word_mask), 16)), signs);
            store_cell_words(cells + i * words_per_cell, static_cast<uint32_t>(_mm_cvtsi128_si32(words)));
            store_cell_words(cells + (i + 1) * words_per_cell, static_cast<uint32_t>(_mm_extract_epi32(words, 2)));
        }
        // Only the low half of each lane is the shifted sum's.
        const auto lanes_seen = static_cast<uint32_t>(_mm_cvtsi128_si32(seen) | _mm_extract_epi32(seen, 2));
        // The odd point's bits are merged in, so it counts towards the result like the others.
        return lanes_seen | folded_words(cells + i * words_per_cell, scaled_x + i, scaled_y, factors + i, n - i, t);
    }
};

// ---- AVX2: four points

LC_AVX2 inline __m256i avx2_lanes(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }

// The unaligned load lets a run start at any element, as it does in row 0, which begins at column
// 1.
LC_AVX2 inline __m256i avx2_load_four(const int32_t *values) {
    return _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(values)));
}

// The low halves of the four lanes, packed.
LC_AVX2 inline __m128i avx2_pack(__m256i lanes) {
    // The values must cross the 128-bit halves of the register, which a plain 32-bit shuffle
    // cannot do; the permutation gathers elements 0, 2, 4 and 6 at the bottom.
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}

LC_AVX2 inline void avx2_store_four(int32_t *values, __m256i lanes) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(values), avx2_pack(lanes));
}

LC_AVX2 inline __m256i avx2_sum(__m256i a, __m256i b, __m256i add) {
    return _mm256_add_epi64(_mm256_mul_epi32(a, b), add);
}

// The shift count sits in a 128-bit register and applies to all four lanes; the logical shift is
// sound for the reason given at sse_product's low half.
LC_AVX2 inline __m256i avx2_product(__m256i a, __m256i b, __m256i add, __m128i f) {
    return _mm256_srl_epi64(avx2_sum(a, b, add), f);
}

// The same three passes at four points a step, leaving up to three points to the scalar functions.
// The arithmetic and its roundings match Sse42Passes step for step, so a change to one has to be
// made in the other.
struct Avx2Passes {
    LC_AVX2 static void roots(const int32_t *square_x, int32_t square_y, uint32_t n, int32_t *radii,
                              const FoldedTable &t) {
        const __m128i f = _mm_cvtsi32_si128(static_cast<int>(t.frac_bits));
        const __m256d scale = _mm256_set1_pd(t.root_scale);
        const __m128i row_square = _mm_set1_epi32(square_y);
        const __m256i all_ones = _mm256_set1_epi64x(-1);
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            // The four sums fill one 128-bit register, and the conversions below widen them to
            // four 64-bit lanes.
            const __m128i s =
                _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(square_x + i)), row_square);
            const __m256d estimate = _mm256_sqrt_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(s), scale));
            const __m256i m = _mm256_cvtepu32_epi64(_mm256_cvtpd_epi32(estimate));
            const __m256i shifted = _mm256_sll_epi64(_mm256_cvtepi32_epi64(s), f);
            const __m256i square = _mm256_mul_epu32(m, m);
            // The two comparisons test m + 1/2 and m - 1/2, as in the SSE4.2 pass.
            const __m256i up = _mm256_cmpgt_epi64(shifted, _mm256_add_epi64(square, m));
            const __m256i stays = _mm256_cmpgt_epi64(shifted, _mm256_sub_epi64(square, m));
            // The masks are 0 or -1, so this is m - up - stays - 1: m + 1 if both hold, m if only
            // `stays` does, m - 1 if neither does.
            const __m256i root = _mm256_sub_epi64(_mm256_sub_epi64(m, up), _mm256_sub_epi64(stays, all_ones));
            // Packed before the mask, which is then the 32-bit comparison itself.
            const __m128i positive = _mm_cmpgt_epi32(s, _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i *>(radii + i), _mm_and_si128(avx2_pack(root), positive));
        }
        folded_roots(square_x + i, square_y, n - i, radii + i, t);
    }

    // Works in place: each step loads its four radii before it stores over them.
    template <bool with_c2, bool with_c4>
    LC_AVX2 static void factors(int32_t *values, uint32_t n, const FoldedTable &t) {
        const __m128i f = _mm_cvtsi32_si128(static_cast<int>(t.frac_bits));
        const __m256i half = avx2_lanes(t.half);
        const __m256i c1_half = avx2_lanes(t.c1_half);
        const __m256i c2 = _mm256_set1_epi32(t.c2);
        const __m256i c3 = _mm256_set1_epi32(t.c3);
        const __m256i c4 = _mm256_set1_epi32(t.c4);
        const __m256i one = _mm256_set1_epi32(t.one);
        const __m256i fit_limit = _mm256_set1_epi32(t.fit_limit);
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m256i r = avx2_load_four(values + i);
            const __m256i r2 = avx2_product(r, r, half, f);
            __m256i k = avx2_product(r2, c3, c1_half, f);
            if constexpr (with_c2)
                k = _mm256_add_epi64(k, avx2_product(r, c2, half, f));
            if constexpr (with_c4)
                k = _mm256_add_epi64(k, avx2_product(c4, avx2_product(r, r2, half, f), half, f));
            // Zero is replaced before the limit is applied, so the replacement is itself subject
            // to the limit.
            k = _mm256_or_si256(_mm256_abs_epi32(k),
                                _mm256_and_si256(_mm256_cmpeq_epi32(k, _mm256_setzero_si256()), one));
            avx2_store_four(values + i, _mm256_blendv_epi8(k, avx2_product(k, fit_limit, half, f),
                                                           _mm256_cmpgt_epi32(k, fit_limit)));
        }
        // The tail uses the same template shape, so it evaluates the same terms as the loop.
        folded_factors<with_c2, with_c4>(values + i, n - i, t);
    }

    LC_AVX2 static uint32_t words(uint16_t *cells, const int32_t *scaled_x, int32_t scaled_y, const int32_t *factors,
                                  uint32_t n, const FoldedTable &t) {
        const __m128i word_shift = _mm_cvtsi32_si128(static_cast<int>(t.word_shift));
        const __m256i axis_x_half = avx2_lanes(t.axis_x_half);
        const __m256i axis_y_half = avx2_lanes(t.axis_y_half);
        const __m256i word_mask = _mm256_set1_epi32(static_cast<int>(t.word_mask));
        // Only 128 bits wide, unlike the other constants, because the words are packed before the
        // signs are flipped.
        const __m128i signs = _mm_set1_epi32(static_cast<int>(word_sign * 0x10001u));
        const __m256i row_scaled = _mm256_set1_epi32(scaled_y);
        __m256i seen = _mm256_setzero_si256();
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m256i factor = avx2_load_four(factors + i);
            const __m256i x = _mm256_srl_epi64(avx2_sum(avx2_load_four(scaled_x + i), factor, axis_x_half), word_shift);
            const __m256i y = _mm256_srl_epi64(avx2_sum(row_scaled, factor, axis_y_half), word_shift);
            // One register collects x and y alike, so the result tells that some position of the
            // run stands out but not which.
            seen = _mm256_or_si256(seen, _mm256_or_si256(x, y));
            const __m128i words =
                _mm_xor_si128(avx2_pack(_mm256_or_si256(_mm256_and_si256(x, word_mask),
                                                        _mm256_slli_epi64(_mm256_and_si256(y, word_mask), 16))),
                              signs);
            // Cells are eight bytes apart and receive four each, hence four separate stores; the
            // remaining two words of each cell are not touched.
            uint16_t *cell = cells + i * words_per_cell;
            store_cell_words(cell, static_cast<uint32_t>(_mm_cvtsi128_si32(words)));
            store_cell_words(cell + words_per_cell, static_cast<uint32_t>(_mm_extract_epi32(words, 1)));
            store_cell_words(cell + 2 * words_per_cell, static_cast<uint32_t>(_mm_extract_epi32(words, 2)));
            store_cell_words(cell + 3 * words_per_cell, static_cast<uint32_t>(_mm_extract_epi32(words, 3)));
        }
        // Only the low half of each lane is the shifted sum's.
        __m128i low = avx2_pack(seen);
        // Folds four values into one: elements 2 and 3 are or'ed onto 0 and 1, then element 1 onto
        // 0.
        low = _mm_or_si128(low, _mm_srli_si128(low, 8));
        low = _mm_or_si128(low, _mm_srli_si128(low, 4));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(low)) |
               folded_words(cells + i * words_per_cell, scaled_x + i, scaled_y, factors + i, n - i, t);
    }
};

} // namespace

// This selector has no target attribute, so it is itself built for the baseline; the passes it
// names are not.
FoldedRowKernel sse42_row_kernel(bool with_c2, bool with_c4) { return kernel_for_shape<Sse42Passes>(with_c2, with_c4); }
FoldedRowKernel avx2_row_kernel(bool with_c2, bool with_c4) { return kernel_for_shape<Avx2Passes>(with_c2, with_c4); }

} // namespace lc

#endif
