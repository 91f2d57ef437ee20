// The three passes of every table kernel, written once over a trait of
// vector operations. Each kernel's unit defines its trait in an unnamed
// namespace and includes this header after all others and after the pragma
// that selects its instruction set, so that every function here is compiled
// for that instruction set and for that unit alone.
//
// The trait `V` handles `V::width` grid points at a time:
// - `I32`, `width` 32-bit values in whatever lanes the machine multiplies
//   best; `I64`, `width` 64-bit values; `Count`, a shift count. A mask is an
//   I32 or I64 with every bit of a lane set for true.
// - `load` and `store` of packed int32_t, `splat32`, `splat64`, `count`;
// - `mul`: the signed 32 x 32 -> 64-bit product, lane by lane;
// - `add64`, `sub64`, `shift_left` and `shift_right` (logical) of I64,
//   `greater64` (signed), or in its place `nearest_root(m, m^2, n)`, the
//   whole of nearest_root for a machine that does it in fewer steps; or in
//   place of all that, `root(s, table)`, the whole fx_sqrtx of s 2^F;
// - `narrow`: the low halves of I64 as I32; `widen`: I32 sign-extended;
// - `add32`, `greater32`, `equal32`, `select(mask, a, b)`, `abs32`,
//   `and32`, `or32`, `xor32` of I32;
// - `pair_words(low, high)`: the low 16 bits of each lane of `low` with
//   those of `high` above them;
// - `root_estimate(s, 2^F)`: for s > 0, within one of the nearest integer
//   to the root of s 2^F, as I64; anything for other s;
// - `store_cells`: bytes 0-3 of `width` cells from I32 lanes; `any`: the
//   lanes or'ed together.
#pragma once

// Every header it needs comes from here, so that none is compiled for the
// unit's instruction set.
#include "geometry/table_kernels.hpp"

namespace lc {
namespace {

// The steps are inlined in each place.
#define LC_STEP __attribute__((always_inline))

template <typename V> struct TablePasses {
    using I32 = typename V::I32;
    using I64 = typename V::I64;
    static constexpr uint32_t width = V::width;

    // q_mul(a, b) plus whatever whole number `add` carries besides h, when
    // `right` is F.
    static I32 product(I32 a, I32 b, I64 add, typename V::Count right) {
        return V::narrow(V::shift_right(V::add64(V::mul(a, b), add), right));
    }

    // Calls step(i) for the points from i on of each whole step in n >=
    // width points, then for the last `width` points, which overlap the
    // step before and give the same values again.
    template <typename Step> LC_STEP static void in_steps(uint32_t n, Step &&step) {
        uint32_t i = 0;
        for (; i + width <= n; i += width)
            step(i);
        if (i < n)
            step(n - width);
    }

    // fx_sqrtx of each sum: the estimate put right as nearest_root does
    // (its comparisons give -1 for true, so m + up - down is
    // m - up - stays - 1); 0 where a sum is not positive.
    static void roots(const int32_t *square_x, int32_t square_y, uint32_t n, int32_t *radii, const FoldedTable &t) {
        const auto f = V::count(t.frac_bits);
        const I32 row = V::splat32(square_y);
        const I64 one = V::splat64(1);
        const double scale = t.root_scale;
        const auto step = [&](uint32_t i) LC_STEP {
            const I32 s = V::add32(V::load(square_x + i), row);
            if constexpr (requires { V::root(s, t); }) {
                V::store(radii + i, V::root(s, t));
            } else {
                I32 root;
                const I64 m = V::root_estimate(s, scale);
                const I64 square = V::mul(V::narrow(m), V::narrow(m));
                const I64 shifted = V::shift_left(V::widen(s), f);
                if constexpr (requires { V::nearest_root(m, square, shifted); }) {
                    root = V::narrow(V::nearest_root(m, square, shifted));
                } else {
                    const I64 up = V::greater64(shifted, V::add64(square, m));
                    const I64 stays = V::greater64(shifted, V::sub64(square, m));
                    root = V::narrow(V::sub64(V::sub64(m, up), V::add64(stays, one)));
                }
                V::store(radii + i, V::and32(root, V::greater32(s, V::splat32(0))));
            }
        };
        in_steps(n, step);
    }

    // The radii, in place, turned into the limited correction factors, in
    // whole steps, `values` having room for them. Zero C2 or C4 terms are left out, which is exact since
    // q_mul(x, 0) is 0.
    template <bool with_c2, bool with_c4> static void factors(int32_t *values, uint32_t n, const FoldedTable &t) {
        const auto f = V::count(t.frac_bits);
        const I64 half = V::splat64(t.half);
        const I64 c1_half = V::splat64(t.c1_half);
        const I32 c2 = V::splat32(t.c2);
        const I32 c3 = V::splat32(t.c3);
        const I32 c4 = V::splat32(t.c4);
        const I32 fit_limit = V::splat32(t.fit_limit);
        for (uint32_t i = 0; i < n; i += width) {
            const I32 r = V::load(values + i);
            const I32 r2 = product(r, r, half, f);
            I32 k = product(r2, c3, c1_half, f);
            if constexpr (with_c2)
                k = V::add32(k, product(r, c2, half, f));
            if constexpr (with_c4)
                k = V::add32(k, product(c4, product(r, r2, half, f), half, f));
            // abs32 wraps at INT32_MIN, as the negation does.
            k = V::select(V::equal32(k, V::splat32(0)), V::splat32(t.one), V::abs32(k));
            V::store(values + i, V::select(V::greater32(k, fit_limit), product(k, fit_limit, half, f), k));
        }
    }

    // Both words of each cell, from `cells` on (four words a cell), in the
    // machine's byte order; returns the biased coordinates or'ed together,
    // for folded_positions_fit. `factors` has whole steps.
    static uint32_t words(uint16_t *cells, const int32_t *scaled_x, int32_t scaled_y, const int32_t *factors,
                          uint32_t n, const FoldedTable &t) {
        constexpr bool little = std::endian::native == std::endian::little;
        const auto shift = V::count(t.word_shift);
        const I64 axis_x_half = V::splat64(t.axis_x_half);
        const I64 axis_y_half = V::splat64(t.axis_y_half);
        const I32 mask = V::splat32(static_cast<int32_t>(t.word_mask * 0x10001u));
        const I32 signs = V::splat32(static_cast<int32_t>(word_sign * 0x10001u));
        const I32 row = V::splat32(scaled_y);
        I32 seen = V::splat32(0);
        const auto step = [&](uint32_t i) LC_STEP {
            const I32 factor = V::load(factors + i);
            const I32 x = product(V::load(scaled_x + i), factor, axis_x_half, shift);
            const I32 y = product(row, factor, axis_y_half, shift);
            const I32 pair = little ? V::pair_words(x, y) : V::pair_words(y, x);
            V::store_cells(cells + i * words_per_cell, V::xor32(V::and32(pair, mask), signs));
            seen = V::or32(seen, V::or32(x, y));
        };
        in_steps(n, step);
        return V::any(seen);
    }

    // A run too short for a step, through the same passes one point at a
    // time: out of line, since it is rare, and after the loop of whole
    // runs, which so keeps no values across a call.
    template <bool with_c2, bool with_c4> [[gnu::cold, gnu::noinline]] static uint32_t
    short_run(uint16_t *cells, const TableRow &row, uint32_t start, uint32_t n, const FoldedTable &t) {
        using Scalar = TablePasses<ScalarOps>;
        int32_t values[width];
        Scalar::roots(row.square_x + start, row.square_y, n, values, t);
        Scalar::template factors<with_c2, with_c4>(values, n, t);
        return Scalar::words(cells, row.scaled_x + start, row.scaled_y, values, n, t);
    }

    // A row in runs short enough to stay in the first-level cache, each
    // through the three passes. Each pass keeps its points independent and
    // short, so that many of them are under way at once; in one pass each
    // point would be a single long chain headed by its root.
    template <bool with_c2, bool with_c4>
    static bool fill_row(uint16_t *cells, const TableRow &row, const FoldedTable &t) {
        alignas(32) int32_t values[pass_length + width - 1];
        uint32_t seen = 0;
        uint32_t start = 0;
        while (row.count - start >= width) {
            const uint32_t n = row.count - start < pass_length ? row.count - start : pass_length;
            roots(row.square_x + start, row.square_y, n, values, t);
            for (uint32_t i = n; i % width != 0; ++i)
                values[i] = 0;
            factors<with_c2, with_c4>(values, n, t);
            seen |= words(cells + start * words_per_cell, row.scaled_x + start, row.scaled_y, values, n, t);
            start += n;
        }
        if (start < row.count)
            seen |= short_run<with_c2, with_c4>(cells + start * words_per_cell, row, start, row.count - start, t);
        return folded_positions_fit(seen, t);
    }

    // The kernel for the coefficient shape.
    static FoldedRowKernel for_shape(bool with_c2, bool with_c4) {
        static constexpr FoldedRowKernel shapes[2][2] = {
            {fill_row<false, false>, fill_row<false, true>},
            {fill_row<true, false>, fill_row<true, true>},
        };
        return shapes[with_c2][with_c4];
    }
};

} // namespace
} // namespace lc

#undef LC_STEP
