// The AArch64 kernel: four grid points at a time, the 32-bit values in the
// lanes of one vector and each product widened into two 64-bit vectors.
#if defined(__aarch64__)

#include "geometry/table_kernels.hpp"

#include <arm_neon.h>

#include <cstring>

namespace lc {
namespace {

// Bytes 0-3 of a cell hold the x word, then the y word, in the machine's
// byte order.
#if defined(__ARM_BIG_ENDIAN)
constexpr int x_word_shift = 16;
constexpr int y_word_shift = 0;
#else
constexpr int x_word_shift = 0;
constexpr int y_word_shift = 16;
#endif

inline void store_cell_words(uint16_t *cell, uint32_t words) { std::memcpy(cell, &words, sizeof words); }

// The low halves of two vectors of 64-bit lanes, shifted right (logically)
// by the negated count `right`, packed in order.
inline int32x4_t low_halves(int64x2_t low, int64x2_t high, int64x2_t right) {
    const uint64x2_t l = vshlq_u64(vreinterpretq_u64_s64(low), right);
    const uint64x2_t h = vshlq_u64(vreinterpretq_u64_s64(high), right);
    return vreinterpretq_s32_u32(vuzp1q_u32(vreinterpretq_u32_u64(l), vreinterpretq_u32_u64(h)));
}

// (a b + add) >> F for four pairs: q_mul with whatever `add` carries
// besides h.
inline int32x4_t product(int32x4_t a, int32x4_t b, int64x2_t add, int64x2_t right) {
    return low_halves(vaddq_s64(vmull_s32(vget_low_s32(a), vget_low_s32(b)), add), vaddq_s64(vmull_high_s32(a, b), add),
                      right);
}

// fx_sqrtx of two sums, in 64-bit lanes: the double root, put right as
// nearest_root does.
inline int64x2_t root_pair(int32x2_t s, float64x2_t scale, int64x2_t f) {
    const int64x2_t wide = vmovl_s32(s);
    const int64x2_t m = vcvtnq_s64_f64(vsqrtq_f64(vmulq_f64(vcvtq_f64_s64(wide), scale)));
    const uint32x2_t m32 = vmovn_u64(vreinterpretq_u64_s64(m));
    const int64x2_t square = vreinterpretq_s64_u64(vmull_u32(m32, m32));
    const int64x2_t shifted = vshlq_s64(wide, f);
    // The comparisons give -1 for true: m + up - down is m - up - stays - 1.
    const int64x2_t up = vreinterpretq_s64_u64(vcgtq_s64(shifted, vaddq_s64(square, m)));
    const int64x2_t stays = vreinterpretq_s64_u64(vcgtq_s64(shifted, vsubq_s64(square, m)));
    return vsubq_s64(vsubq_s64(m, up), vaddq_s64(stays, vdupq_n_s64(1)));
}

// Both coordinates' words of four cells, in the cell's byte order; the
// biased coordinates are or'ed into `seen`.
inline uint32x4_t cell_words(int32x4_t scaled_x, int32x4_t scaled_y, int32x4_t factor, int64x2_t axis_x_half,
                             int64x2_t axis_y_half, int64x2_t word_right, uint32x4_t mask, uint32x4_t &seen) {
    const uint32x4_t x = vreinterpretq_u32_s32(
        low_halves(vaddq_s64(vmull_s32(vget_low_s32(scaled_x), vget_low_s32(factor)), axis_x_half),
                   vaddq_s64(vmull_high_s32(scaled_x, factor), axis_x_half), word_right));
    const uint32x4_t y = vreinterpretq_u32_s32(
        low_halves(vaddq_s64(vmull_s32(vget_low_s32(scaled_y), vget_low_s32(factor)), axis_y_half),
                   vaddq_s64(vmull_high_s32(scaled_y, factor), axis_y_half), word_right));
    seen = vorrq_u32(seen, vorrq_u32(x, y));
    return veorq_u32(
        vorrq_u32(vshlq_n_u32(vandq_u32(x, mask), x_word_shift), vshlq_n_u32(vandq_u32(y, mask), y_word_shift)),
        vdupq_n_u32(word_sign * 0x10001u));
}

inline int64x2_t lanes(uint64_t v) { return vreinterpretq_s64_u64(vdupq_n_u64(v)); }

struct NeonPasses {
    static void roots(const int32_t *square_x, int32_t square_y, uint32_t n, int32_t *radii, const FoldedTable &t) {
        const int64x2_t f = vdupq_n_s64(static_cast<int64_t>(t.frac_bits));
        const float64x2_t scale = vdupq_n_f64(t.root_scale);
        const int32x4_t row_square = vdupq_n_s32(square_y);
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const int32x4_t s = vaddq_s32(vld1q_s32(square_x + i), row_square);
            const int64x2_t low = root_pair(vget_low_s32(s), scale, f);
            const int64x2_t high = root_pair(vget_high_s32(s), scale, f);
            const uint32x4_t r = vuzp1q_u32(vreinterpretq_u32_s64(low), vreinterpretq_u32_s64(high));
            // 0 where a sum is not positive.
            vst1q_s32(radii + i, vreinterpretq_s32_u32(vandq_u32(r, vcgtq_s32(s, vdupq_n_s32(0)))));
        }
        folded_roots(square_x + i, square_y, n - i, radii + i, t);
    }

    template <bool with_c2, bool with_c4> static void factors(int32_t *values, uint32_t n, const FoldedTable &t) {
        const int64x2_t right = vdupq_n_s64(-static_cast<int64_t>(t.frac_bits));
        const int64x2_t half = lanes(t.half);
        const int64x2_t c1_half = lanes(t.c1_half);
        const int32x4_t c2 = vdupq_n_s32(t.c2);
        const int32x4_t c3 = vdupq_n_s32(t.c3);
        const int32x4_t c4 = vdupq_n_s32(t.c4);
        const int32x4_t one = vdupq_n_s32(t.one);
        const int32x4_t fit_limit = vdupq_n_s32(t.fit_limit);
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const int32x4_t r = vld1q_s32(values + i);
            const int32x4_t r2 = product(r, r, half, right);
            int32x4_t k = product(r2, c3, c1_half, right);
            if constexpr (with_c2)
                k = vaddq_s32(k, product(r, c2, half, right));
            if constexpr (with_c4)
                k = vaddq_s32(k, product(c4, product(r, r2, half, right), half, right));
            // vabsq_s32 wraps at INT32_MIN, as the negation does.
            k = vbslq_s32(vceqq_s32(k, vdupq_n_s32(0)), one, vabsq_s32(k));
            vst1q_s32(values + i, vbslq_s32(vcgtq_s32(k, fit_limit), product(k, fit_limit, half, right), k));
        }
        folded_factors<with_c2, with_c4>(values + i, n - i, t);
    }

    static uint32_t words(uint16_t *cells, const int32_t *scaled_x, int32_t scaled_y, const int32_t *factors,
                          uint32_t n, const FoldedTable &t) {
        const int64x2_t word_right = vdupq_n_s64(-static_cast<int64_t>(t.word_shift));
        const int64x2_t axis_x_half = lanes(t.axis_x_half);
        const int64x2_t axis_y_half = lanes(t.axis_y_half);
        const uint32x4_t mask = vdupq_n_u32(t.word_mask);
        const int32x4_t row_scaled = vdupq_n_s32(scaled_y);
        uint32x4_t seen = vdupq_n_u32(0);
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint32x4_t w = cell_words(vld1q_s32(scaled_x + i), row_scaled, vld1q_s32(factors + i), axis_x_half,
                                            axis_y_half, word_right, mask, seen);
            uint16_t *cell = cells + i * words_per_cell;
            store_cell_words(cell, vgetq_lane_u32(w, 0));
            store_cell_words(cell + words_per_cell, vgetq_lane_u32(w, 1));
            store_cell_words(cell + 2 * words_per_cell, vgetq_lane_u32(w, 2));
            store_cell_words(cell + 3 * words_per_cell, vgetq_lane_u32(w, 3));
        }
        const uint32x2_t pairs = vorr_u32(vget_low_u32(seen), vget_high_u32(seen));
        return (vget_lane_u32(pairs, 0) | vget_lane_u32(pairs, 1)) |
               folded_words(cells + i * words_per_cell, scaled_x + i, scaled_y, factors + i, n - i, t);
    }
};

} // namespace

FoldedRowKernel neon_row_kernel(bool with_c2, bool with_c4) { return kernel_for_shape<NeonPasses>(with_c2, with_c4); }

} // namespace lc

#endif
