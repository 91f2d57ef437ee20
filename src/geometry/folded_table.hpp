// The table's per-point arithmetic with the model's rounding folded into
// fewer operations, giving the same words as the step-by-step model:
//
// - q_mul(a, b) is the low 32 bits of (a b + h) >> F with h = 2^(F-1)
//   (0 at F = 0): the product shifted by F - 1, plus 1, shifted by 1 is
//   floor((a b + 2^(F-1)) / 2^F).
// - Adding a whole number c to a q_mul result is adding c 2^F to the sum
//   before the shift, so C1 joins the C3 term's constant and the optical
//   axis the mapped position's.
// - A logical shift of the 64-bit sum gives the same low 32 bits as an
//   arithmetic one (bits F .. F + 31 of a two's-complement sum, F <= 32),
//   and those bits do not depend on whether the 64-bit sum wrapped.
// - The mapped position, floored to whole pixels and shifted by
//   hw_frac_bits, is bits 2F .. 2F + 15 - hw of the position's sum: one
//   shift and a mask, as long as none of them lies above bit F + 31 (where
//   the floored position would repeat its sign bit), that is F <= hw + 16,
//   and the shift 2F - hw is not negative.
// - The position fits the word when the bits of that shifted sum from 15
//   up to the position's sign bit (bit 31 - F + hw) are all equal. The axis
//   sums carry 2^15 more in word units, so that these bits become all 0 for
//   a position that fits; the sign bit of the word, flipped by it, is
//   flipped back. Ruling out hw above F keeps the sign bit in the low 32
//   bits, the ones every kernel keeps.
// - The square root's argument s 2^F is exact in a double (s has 31 bits),
//   so the double root is within one of the nearest integer root, and
//   nearest_root corrects it exactly as fx_sqrtx does.
#pragma once

#include "fixmath/nearest_root.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/coefficient_set.hpp"
#include "geometry/radial_model.hpp"
#include "geometry/table_layout.hpp"

#include <cmath>
#include <cstdint>

namespace lc {

// Whether the folded arithmetic gives the step-by-step model's words for
// this format; other formats take the step-by-step rows.
constexpr bool folded_format_is_exact(int frac_bits, int hw_frac_bits) {
    return frac_bits >= 0 && frac_bits <= 30 && hw_frac_bits >= 0 && hw_frac_bits <= 15 && hw_frac_bits <= frac_bits &&
           frac_bits <= hw_frac_bits + 16;
}

// Bit 15 of a word: the sign of the position, flipped by the axis sums.
inline constexpr uint32_t word_sign = 0x8000;

// Everything one table's points share, in folded form. Sums are unsigned:
// only their low bits matter, and unsigned wrapping is defined.
struct FoldedTable {
    unsigned frac_bits;  // F
    unsigned word_shift; // 2F - hw
    uint32_t word_mask;  // the 16 - hw bits of a word above its fraction
    uint32_t range_mask; // bits 16 .. 31 - F + hw: set in a shifted sum whose position does not fit
    uint64_t half;       // h, q_mul's rounding constant
    uint64_t c1_half;    // h + C1 2^F
    int32_t c2;
    int32_t c3;
    int32_t c4;
    int32_t one;
    int32_t fit_limit;
    uint64_t axis_x_half; // h + axis_x 2^F + 2^(15 + 2F - hw)
    uint64_t axis_y_half;
    double root_scale; // 2^F
};

// For a format that folded_format_is_exact accepts.
inline FoldedTable fold_table(const CoefficientSet &c, const ModelFrame &frame, int hw_frac_bits, int32_t fit_limit) {
    const auto f = static_cast<unsigned>(frame.frac_bits);
    const uint64_t half = f == 0 ? 0 : uint64_t{1} << (f - 1);
    const auto whole = [f, half](int32_t value) {
        return half + static_cast<uint64_t>(int64_t{value} * (int64_t{1} << f));
    };
    const auto hw = static_cast<unsigned>(hw_frac_bits);
    const unsigned sign_bit = 31 - f + hw;
    const uint64_t word_bias = uint64_t{word_sign} << (2 * f - hw);
    return {f,
            2 * f - hw,
            (0xffffu << hw) & 0xffffu,
            sign_bit >= 16 ? static_cast<uint32_t>((uint64_t{1} << (sign_bit + 1)) - (uint64_t{1} << 16)) : 0u,
            half,
            whole(c.c1),
            c.c2,
            c.c3,
            c.c4,
            q_one(frame.frac_bits),
            fit_limit,
            whole(frame.axis_x) + word_bias,
            whole(frame.axis_y) + word_bias,
            std::ldexp(1.0, frame.frac_bits)};
}

// fx_sqrtx(s, F), root_scale being 2^F.
inline int32_t folded_root(int32_t s, unsigned f, double root_scale) {
    if (s <= 0)
        return 0;
    const double estimate = std::sqrt(static_cast<double>(s) * root_scale);
    const auto m = static_cast<uint64_t>(static_cast<int64_t>(estimate + 0.5));
    return static_cast<int32_t>(nearest_root(static_cast<uint64_t>(s) << f, m));
}

// Whether every position whose biased coordinates were or'ed into
// `biased` fits the word.
inline bool folded_positions_fit(uint32_t biased, const FoldedTable &t) { return (biased & t.range_mask) == 0; }

// One row of grid points: the per-column offsets and the row's own.
struct TableRow {
    const int32_t *scaled_x; // per column, Q(F)
    const int32_t *square_x; // the squares of the normalised column offsets
    uint32_t count;
    int32_t scaled_y;
    int32_t square_y;
};

// Fills the `row.count` cells from `cells` on; false when a mapped position
// of the row does not fit its word (the word holds it wrapped).
using FoldedRowKernel = bool (*)(uint16_t *cells, const TableRow &row, const FoldedTable &t);

} // namespace lc
