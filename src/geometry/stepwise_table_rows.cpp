#include "geometry/stepwise_table_rows.hpp"

#include "fixmath/q_format.hpp"

namespace lc {
namespace {

// k(r) made positive and limited, for one row's radii in place. q_mul(x, 0)
// is 0 for every x, so the term of a zero C2 or C4 (and r^3 with the
// latter) can be left out without changing a bit; configurations commonly
// have both at 0.
template <bool with_c2, bool with_c4>
void limited_factors(int32_t *values, uint32_t count, const CoefficientSet &c, int32_t fit_limit, int f) {
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t r = values[i];
        const int32_t r2 = q_mul(r, r, f);
        int32_t k = wrapping_add(c.c1, q_mul(r2, c.c3, f));
        if constexpr (with_c2)
            k = wrapping_add(k, q_mul(r, c.c2, f));
        if constexpr (with_c4)
            k = wrapping_add(k, q_mul(c.c4, q_mul(r, r2, f), f));
        if (k == 0)
            k = q_one(f);
        else if (k < 0)
            k = wrapping_neg(k);
        values[i] = limited_factor(k, fit_limit, f);
    }
}

// Indexed by [C2 != 0][C4 != 0].
constexpr StepwiseTableRows::LimitedFactorsPass limited_factors_passes[2][2] = {
    {limited_factors<false, false>, limited_factors<false, true>},
    {limited_factors<true, false>, limited_factors<true, true>},
};

} // namespace

StepwiseTableRows::StepwiseTableRows(const CoefficientSet &c, const ModelFrame &frame, int hw_frac_bits,
                                     int32_t fit_limit, uint32_t columns)
    : coefficients_(c), frame_(frame), format_(hw_frac_bits), range_(table_word_range(hw_frac_bits)),
      fit_limit_(fit_limit), limited_factors_(limited_factors_passes[c.c2 != 0][c.c4 != 0]), factors_(columns) {}

// The per-point work: the root, the polynomial, the limit and two products,
// in three passes over the row. Each pass's points are independent of one
// another and keep few values live, so they overlap well; in one pass each
// point would be a single long chain headed by its root.
bool StepwiseTableRows::fill(uint16_t *cells, const TableRow &row) {
    const int f = frame_.frac_bits;
    const AxisOffset dy{row.scaled_y, row.square_y};
    int32_t *factors = factors_.data();
    for (uint32_t i = 0; i < row.count; ++i)
        factors[i] = model_radius(AxisOffset{row.scaled_x[i], row.square_x[i]}, dy, f);
    limited_factors_(factors, row.count, coefficients_, fit_limit_, f);
    uint32_t offsets = 0;
    for (uint32_t i = 0; i < row.count; ++i) {
        uint16_t *cell = cells + i * words_per_cell;
        const int32_t x = mapped_pixel(row.scaled_x[i], factors[i], frame_.axis_x, f);
        const int32_t y = mapped_pixel(dy.scaled, factors[i], frame_.axis_y, f);
        offsets |= range_.offset(x) | range_.offset(y);
        cell[0] = format_.word(x);
        cell[1] = format_.word(y);
    }
    return offsets <= range_.span();
}

} // namespace lc
