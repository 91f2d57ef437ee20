#include "geometry/transformation_table.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/edge_margins.hpp"
#include "geometry/radial_model.hpp"
#include "geometry/stepwise_table_rows.hpp"
#include "geometry/table_kernel_choice.hpp"
#include "lens_correction.h"
#include "platform/log.hpp"
#include "state/state.hpp"

#include <new>
#include <optional>
#include <vector>

namespace lc {
namespace {

constexpr const char *step_name = "calculate_transformation_table_value";

// The offsets of every column, apart: the kernels load each array in
// vector-wide runs.
struct ColumnOffsets {
    std::vector<int32_t> scaled;
    std::vector<int32_t> squares;
};

ColumnOffsets column_offsets(const TableLayout &layout, int32_t scale, const ModelFrame &frame) {
    ColumnOffsets columns{std::vector<int32_t>(layout.columns), std::vector<int32_t>(layout.columns)};
    for (uint32_t i = 0; i < layout.columns; ++i) {
        const AxisOffset offset = axis_offset(grid_position(i), frame.axis_x, scale, frame);
        columns.scaled[i] = offset.scaled;
        columns.squares[i] = offset.normalised_square;
    }
    return columns;
}

// Every grid point but (0, 0), row by row: `fill_row`(cells, row), which
// returns whether the row's positions fit their words. Returns whether all
// of them do.
template <typename RowFiller> bool fill_rows(uint16_t *table, const TableLayout &layout, const ColumnOffsets &columns,
                                             int32_t scale, const ModelFrame &frame, RowFiller &&fill_row) {
    bool fit = true;
    for (uint32_t j = 0; j < layout.rows; ++j) {
        const uint32_t first = j == 0 ? 1 : 0;
        const AxisOffset offset = axis_offset(grid_position(j), frame.axis_y, scale, frame);
        const TableRow row{columns.scaled.data() + first, columns.squares.data() + first, layout.columns - first,
                           offset.scaled, offset.normalised_square};
        fit &= fill_row(table + layout.cell_index(j, first) * words_per_cell, row);
    }
    return fit;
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

// Names the first grid point whose position the table's word does not
// hold; the words stay as the hardware's format makes them.
void warn_of_unfit_position(const TableLayout &layout, const CorrectionModel &model) {
    const int hw = lens_state.hw_frac_bits;
    const WordRange range = table_word_range(hw);
    const std::optional<MappedGridPoint> unfit = first_unfit_grid_point(layout, model, range);
    if (!unfit)
        return;
    log_message(LOG_WARNING,
                "%s: grid point (%d, %d) is mapped to (%d, %d), outside the positions a 16-bit table word holds "
                "with HWFracBits %d (%d .. %d pixels): its words wrap",
                step_name, unfit->x, unfit->y, unfit->mapped_x, unfit->mapped_y, hw, range.lowest, range.highest);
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

std::vector<MappedGridPoint> mapped_grid_points(const TableLayout &layout, const CorrectionModel &model) {
    std::vector<MappedGridPoint> points;
    points.reserve(std::size_t{layout.rows} * layout.columns);
    for (uint32_t j = 0; j < layout.rows; ++j)
        for (uint32_t i = 0; i < layout.columns; ++i) {
            MappedGridPoint &p = points.emplace_back(MappedGridPoint{grid_position(i), grid_position(j), 0, 0});
            apply_radial_model(model.coefficients, model.scale, p.x, p.y, &p.mapped_x, &p.mapped_y);
        }
    return points;
}

std::optional<MappedGridPoint> first_unfit_grid_point(const TableLayout &layout, const CorrectionModel &model,
                                                      WordRange range) {
    for (const MappedGridPoint &p : mapped_grid_points(layout, model))
        if (!range.holds(p.mapped_x) || !range.holds(p.mapped_y))
            return p;
    return std::nullopt;
}

bool fill_transformation_table(uint16_t *table, const TableLayout &layout, const CorrectionModel &model) {
    const CoefficientSet &c = model.coefficients;
    const ModelFrame frame = current_model_frame();
    const int f = frame.frac_bits;
    const int hw = lens_state.hw_frac_bits;
    const ColumnOffsets columns = column_offsets(layout, model.scale, frame);

    // Pixel (0, 0) sets the limit that every other grid point is held to.
    const AxisOffset top_row = axis_offset(0, frame.axis_y, model.scale, frame);
    const AxisOffset first_column{columns.scaled[0], columns.squares[0]};
    const int32_t corner_k = positive_polynomial_at(c, first_column, top_row, f);
    const int32_t corner_factor = limited_factor(corner_k, corner_fit_limit(corner_k, f), f);
    uint16_t *corner = table + layout.cell_index(0, 0) * words_per_cell;
    const WordFormat format(hw);
    const int32_t corner_x = mapped_pixel(first_column.scaled, corner_factor, frame.axis_x, f);
    const int32_t corner_y = mapped_pixel(top_row.scaled, corner_factor, frame.axis_y, f);
    corner[0] = format.word(corner_x);
    corner[1] = format.word(corner_y);
    const WordRange range = table_word_range(hw);
    const bool corner_fits = range.holds(corner_x) && range.holds(corner_y);

    const int32_t fit_limit = current_fit_limit(f);
    const FoldedRowKernel kernel =
        folded_format_is_exact(f, hw) ? folded_row_kernel(table_kernel_in_use(), c.c2 != 0, c.c4 != 0) : nullptr;
    if (kernel) {
        const FoldedTable folded = fold_table(c, frame, hw, fit_limit);
        return fill_rows(table, layout, columns, model.scale, frame,
                         [&](uint16_t *cells, const TableRow &row) { return kernel(cells, row, folded); }) &&
               corner_fits;
    }
    StepwiseTableRows stepwise(c, frame, hw, fit_limit, layout.columns);
    return fill_rows(table, layout, columns, model.scale, frame,
                     [&](uint16_t *cells, const TableRow &row) { return stepwise.fill(cells, row); }) &&
           corner_fits;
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
        const TableLayout layout = current_table_layout();
        if (!fill_transformation_table(table, layout, model))
            warn_of_unfit_position(layout, model);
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
    const uint64_t extent =
        uint64_t{grid_spacing} * (lens_correction_table_columns(width > height ? width : height) - 1u);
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
