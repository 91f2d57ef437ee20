#include "geometry/transformation_table.hpp"

#include "geometry/edge_margins.hpp"
#include "geometry/q_format.hpp"
#include "geometry/radial_model.hpp"
#include "lens_correction.h"
#include "platform/log.hpp"
#include "state/state.hpp"

#include <new>
#include <vector>

namespace lc {
namespace {

constexpr const char *step_name = "calculate_transformation_table_value";

// Turns one row's radii, in place, into the limited correction factors.
using LimitedFactorsPass = void (*)(int32_t *values, uint32_t count, const CoefficientSet &c, int32_t fit_limit,
                                    int f);

// What every cell of one table shares.
struct TableContext {
    CoefficientSet coefficients;
    ModelFrame frame;
    WordFormat format;
    LimitedFactorsPass limited_factors;
};

inline void store_cell(uint16_t *cell, const TableContext &context, AxisOffset dx, AxisOffset dy, int32_t factor) {
    const ModelFrame &frame = context.frame;
    cell[0] = context.format.word(mapped_pixel(dx.scaled, factor, frame.axis_x, frame.frac_bits));
    cell[1] = context.format.word(mapped_pixel(dy.scaled, factor, frame.axis_y, frame.frac_bits));
}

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
constexpr LimitedFactorsPass limited_factors_passes[2][2] = {
    {limited_factors<false, false>, limited_factors<false, true>},
    {limited_factors<true, false>, limited_factors<true, true>},
};

// The per-point work: the root, the polynomial, the limit and two products,
// in three passes over the row. Each pass's points are independent of one
// another and keep few values live, so they overlap well; in one pass each
// point would be a single long chain headed by its root.
void fill_row_cells(uint16_t *cells, const TableContext &context, const AxisOffset *columns, uint32_t count,
                    AxisOffset row, int32_t fit_limit, int32_t *factors) {
    const int f = context.frame.frac_bits;
    for (uint32_t i = 0; i < count; ++i)
        factors[i] = model_radius(columns[i], row, f);
    context.limited_factors(factors, count, context.coefficients, fit_limit, f);
    for (uint32_t i = 0; i < count; ++i)
        store_cell(cells + i * words_per_cell, context, columns[i], row, factors[i]);
}

std::vector<AxisOffset> column_offsets(const TableLayout &layout, int32_t scale, const ModelFrame &frame) {
    std::vector<AxisOffset> columns(layout.columns);
    for (uint32_t i = 0; i < layout.columns; ++i)
        columns[i] = axis_offset(grid_position(i), frame.axis_x, scale, frame);
    return columns;
}

bool optical_axis_is_accepted() {
    const int32_t one = q_one(lens_state.math_frac_bits);
    return lens_state.optical_axis_x > one && lens_state.optical_axis_y > one && lens_state.norm_radius > one;
}

int32_t refuse_optical_axis() {
    const int f = lens_state.math_frac_bits;
    log_message(LOG_ERR, "%s: optical axis (%f, %f) length %f", step_name, q_to_double(lens_state.optical_axis_x, f),
                q_to_double(lens_state.optical_axis_y, f), q_to_double(lens_state.norm_radius, f));
    return -1;
}

bool has_outputs(const uint16_t *table, int32_t *const margins[4]) {
    if (!table)
        return false;
    if (lens_state.mode != automatic_mode)
        return true;
    for (int i = 0; i < 4; ++i)
        if (!margins[i])
            return false;
    return true;
}

void write_edge_margins(const CorrectionModel &model, int32_t *const margins[4]) {
    const EdgeMargins m = calculate_edge_margins(model);
    *margins[0] = m.top;
    *margins[1] = m.bottom;
    *margins[2] = m.left;
    *margins[3] = m.right;
}

// In mode 2 the margins come first, before the axis is judged.
CorrectionModel model_with_margins(int32_t *const margins[4]) {
    if (lens_state.mode != automatic_mode)
        return current_correction_model();
    prime_corner_fit_factor();
    const CorrectionModel model = automatic_correction_model();
    write_edge_margins(model, margins);
    return model;
}

} // namespace

TableLayout current_table_layout() noexcept { return table_layout(lens_state.table_width, lens_state.table_height); }

void fill_transformation_table(uint16_t *table, const TableLayout &layout, const CorrectionModel &model) {
    const CoefficientSet &c = model.coefficients;
    const TableContext context{c, current_model_frame(), WordFormat(lens_state.hw_frac_bits),
                               limited_factors_passes[c.c2 != 0][c.c4 != 0]};
    const ModelFrame &frame = context.frame;
    const int f = frame.frac_bits;
    const std::vector<AxisOffset> columns = column_offsets(layout, model.scale, frame);
    std::vector<int32_t> factors(layout.columns);

    // Pixel (0, 0) sets the limit that every other grid point is held to.
    const AxisOffset top_row = axis_offset(0, frame.axis_y, model.scale, frame);
    uint16_t *cells = table + layout.cell_index(0, 0) * words_per_cell;
    const int32_t corner_k = positive_polynomial_at(context.coefficients, columns[0], top_row, f);
    const int32_t corner_factor = limited_factor(corner_k, corner_fit_limit(corner_k, f), f);
    store_cell(cells, context, columns[0], top_row, corner_factor);

    const int32_t fit_limit = current_fit_limit(f);
    fill_row_cells(cells + words_per_cell, context, columns.data() + 1, layout.columns - 1, top_row, fit_limit,
                   factors.data());
    for (uint32_t j = 1; j < layout.rows; ++j) {
        const AxisOffset row = axis_offset(grid_position(j), frame.axis_y, model.scale, frame);
        cells = table + layout.cell_index(j, 0) * words_per_cell;
        fill_row_cells(cells, context, columns.data(), layout.columns, row, fit_limit, factors.data());
    }
}

int32_t calculate_transformation_table_value(uint16_t *table, int32_t *top_margin, int32_t *bottom_margin,
                                             int32_t *left_margin, int32_t *right_margin) noexcept {
    int32_t *const margins[4] = {top_margin, bottom_margin, left_margin, right_margin};
    if (!has_outputs(table, margins)) {
        log_message(LOG_ERR, "%s: Received Null-pointer as input values", step_name);
        return -1;
    }
    // Without a table size the mode-2 margins would divide by zero.
    if (lens_state.norm_radius == 0)
        return refuse_optical_axis();
    const CorrectionModel model = model_with_margins(margins);
    if (!optical_axis_is_accepted())
        return refuse_optical_axis();
    try {
        fill_transformation_table(table, current_table_layout(), model);
    } catch (const std::bad_alloc &) {
        log_message(LOG_ERR, "%s: out of memory", step_name);
        return -1;
    }
    return 0;
}

} // namespace lc

namespace lc {
namespace {

// The grid runs to the first multiple of 32 at or past each edge; grid
// coordinates beyond what Q(F) holds are mapped wrapped.
void warn_if_grid_overflows(uint32_t width, uint32_t height, int f) {
    const uint64_t extent = uint64_t{grid_spacing} * grid_steps(width > height ? width : height);
    if (q_holds_int(static_cast<int64_t>(extent), f))
        return;
    log_message(LOG_WARNING,
                "lens_correction_init_table: a %ux%u table does not fit in fixed point with MathFracBits %d: "
                "positions beyond %d pixels wrap",
                width, height, f, INT32_MAX >> f);
}

} // namespace
} // namespace lc

extern "C" int32_t lens_correction_init_table(uint32_t width, uint32_t height) {
    using namespace lc;
    const int f = lens_state.math_frac_bits;
    lens_state.table_width = width;
    lens_state.table_height = height;
    const uint32_t smaller_side = height < width ? height : width;
    lens_state.norm_radius = q_div(q_from_int(static_cast<int32_t>(smaller_side), f), q_from_int(2, f), f);
    warn_if_grid_overflows(width, height, f);
    return 0;
}

extern "C" int32_t lens_correction_calculate_transformation_table(uint16_t *table, int32_t *top_margin,
                                                                  int32_t *bottom_margin, int32_t *left_margin,
                                                                  int32_t *right_margin) {
    return lc::calculate_transformation_table_value(table, top_margin, bottom_margin, left_margin, right_margin);
}
