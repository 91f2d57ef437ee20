// The NEON kernel of AArch64 and of 32-bit ARM: four grid points at a time,
// the 32-bit values in the lanes of one vector, each product widened into
// two vectors of 64-bit lanes. 32-bit ARM has no vector of doubles, and not every such processor has NEON: the dispatch
// asks the system before it chooses this kernel there.
#if defined(__aarch64__) || defined(__arm__)

#include "geometry/table_kernels.hpp"

#include <arm_neon.h>

#pragma GCC push_options
#if defined(__arm__)
#pragma GCC target("fpu=neon")
#endif

namespace lc {
namespace {

struct NeonOps {
    using I32 = int32x4_t;
    struct I64 {
        int64x2_t low, high;
    };
    struct Count {
        int64x2_t left, right; // NEON shifts right by a negative count
    };
    static constexpr uint32_t width = 4;

    static I32 load(const int32_t *v) { return vld1q_s32(v); }
    static void store(int32_t *v, I32 a) { vst1q_s32(v, a); }
    static I32 splat32(int32_t v) { return vdupq_n_s32(v); }
    static I64 splat64(uint64_t v) {
        return {vreinterpretq_s64_u64(vdupq_n_u64(v)), vreinterpretq_s64_u64(vdupq_n_u64(v))};
    }
    static Count count(unsigned n) { return {vdupq_n_s64(n), vdupq_n_s64(-static_cast<int64_t>(n))}; }
    static I64 mul(I32 a, I32 b) {
#if defined(__aarch64__)
        return {vmull_s32(vget_low_s32(a), vget_low_s32(b)), vmull_high_s32(a, b)};
#else
        return {vmull_s32(vget_low_s32(a), vget_low_s32(b)), vmull_s32(vget_high_s32(a), vget_high_s32(b))};
#endif
    }
    static I64 add64(I64 a, I64 b) { return {vaddq_s64(a.low, b.low), vaddq_s64(a.high, b.high)}; }
    static I64 sub64(I64 a, I64 b) { return {vsubq_s64(a.low, b.low), vsubq_s64(a.high, b.high)}; }
    static int64x2_t shift(int64x2_t a, int64x2_t n) {
        return vreinterpretq_s64_u64(vshlq_u64(vreinterpretq_u64_s64(a), n));
    }
    static I64 shift_left(I64 a, Count n) { return {shift(a.low, n.left), shift(a.high, n.left)}; }
    static I64 shift_right(I64 a, Count n) { return {shift(a.low, n.right), shift(a.high, n.right)}; }
#if defined(__aarch64__)
    static I64 greater64(I64 a, I64 b) {
        return {vreinterpretq_s64_u64(vcgtq_s64(a.low, b.low)), vreinterpretq_s64_u64(vcgtq_s64(a.high, b.high))};
    }
    static I32 narrow(I64 a) {
        return vreinterpretq_s32_u32(vuzp1q_u32(vreinterpretq_u32_s64(a.low), vreinterpretq_u32_s64(a.high)));
    }
#else
    // No 64-bit comparison: m - 1, plus one for each of n > m^2 + m and
    // n > m^2 - m, the sign bits of the differences shifted down and
    // accumulated.
    static I64 nearest_root(I64 m, I64 square, I64 n) {
        const auto half = [](int64x2_t m, int64x2_t square, int64x2_t n) {
            const auto up = vreinterpretq_u64_s64(vsubq_s64(vaddq_s64(square, m), n));
            const auto stays = vreinterpretq_u64_s64(vsubq_s64(vsubq_s64(square, m), n));
            const auto below = vreinterpretq_u64_s64(vsubq_s64(m, vdupq_n_s64(1)));
            return vreinterpretq_s64_u64(vsraq_n_u64(vsraq_n_u64(below, up, 63), stays, 63));
        };
        return {half(m.low, square.low, n.low), half(m.high, square.high, n.high)};
    }
    static I32 narrow(I64 a) { return vuzpq_s32(vreinterpretq_s32_s64(a.low), vreinterpretq_s32_s64(a.high)).val[0]; }
#endif
    static I64 widen(I32 a) { return {vmovl_s32(vget_low_s32(a)), vmovl_s32(vget_high_s32(a))}; }
    static I32 add32(I32 a, I32 b) { return vaddq_s32(a, b); }
    static I32 greater32(I32 a, I32 b) { return vreinterpretq_s32_u32(vcgtq_s32(a, b)); }
    static I32 equal32(I32 a, I32 b) { return vreinterpretq_s32_u32(vceqq_s32(a, b)); }
    static I32 select(I32 mask, I32 a, I32 b) { return vbslq_s32(vreinterpretq_u32_s32(mask), a, b); }
    static I32 abs32(I32 a) { return vabsq_s32(a); }
    static I32 and32(I32 a, I32 b) { return vandq_s32(a, b); }
    static I32 or32(I32 a, I32 b) { return vorrq_s32(a, b); }
    static I32 xor32(I32 a, I32 b) { return veorq_s32(a, b); }
    static I32 pair_words(I32 low, I32 high) { return vsliq_n_s32(low, high, 16); }
    static I64 root_estimate(I32 s, double scale) {
#if defined(__aarch64__)
        const I64 wide = widen(s);
        const float64x2_t k = vdupq_n_f64(scale);
        return {vcvtnq_s64_f64(vsqrtq_f64(vmulq_f64(vcvtq_f64_s64(wide.low), k))),
                vcvtnq_s64_f64(vsqrtq_f64(vmulq_f64(vcvtq_f64_s64(wide.high), k)))};
#else
        // The VFP's root, lane by lane, as the scalar kernel computes it.
        int32_t lanes[4];
        vst1q_s32(lanes, s);
#pragma GCC unroll 4
        for (int32_t &lane : lanes)
            lane = static_cast<int32_t>(std::sqrt(std::fabs(static_cast<double>(lane) * scale)));
        return widen(vld1q_s32(lanes));
#endif
    }
    static void store_cells(uint16_t *cells, I32 words) {
        const uint32_t lanes[4] = {
            vgetq_lane_u32(vreinterpretq_u32_s32(words), 0), vgetq_lane_u32(vreinterpretq_u32_s32(words), 1),
            vgetq_lane_u32(vreinterpretq_u32_s32(words), 2), vgetq_lane_u32(vreinterpretq_u32_s32(words), 3)};
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            std::memcpy(cells + i * words_per_cell, &lanes[i], sizeof lanes[i]);
    }
    static uint32_t any(I32 bits) {
        const int32x2_t pairs = vorr_s32(vget_low_s32(bits), vget_high_s32(bits));
        return static_cast<uint32_t>(vget_lane_s32(pairs, 0) | vget_lane_s32(pairs, 1));
    }
};

} // namespace
} // namespace lc

#include "geometry/table_kernel_passes.hpp"

#pragma GCC pop_options

namespace lc {

FoldedRowKernel neon_row_kernel(bool with_c2, bool with_c4) {
    return TablePasses<NeonOps>::for_shape(with_c2, with_c4);
}

} // namespace lc

#endif
