/*
 * Fills the transformation table and, in automatic mode, the four edge margins, and reports the
 * fit limit that results. calculate_transformation_table_value checks its arguments, chooses the
 * model, writes the margins and then has the table filled. Filling begins with pixel (0, 0), whose
 * factor sets the limit for the other points; rows then go through a folded kernel where the
 * format allows it and through the stepwise arithmetic elsewhere. A separate path lists the mapped
 * points as whole pixels without writing a table. The limit travels in arguments and results, so
 * the caller has to carry it from one computation to the next.
 */
#include "geometry/transformation_table.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/edge_margins.hpp"
#include "geometry/radial_model.hpp"
#include "geometry/stepwise_table_rows.hpp"
#include "geometry/table_kernel_choice.hpp"

#include <new>
#include <optional>
#include <vector>

namespace lc {
namespace {

// The offsets of every column, apart: the kernels load each array in
// vector-wide runs.
struct ColumnOffsets {
    // Both arrays are indexed by grid column and have the same length.
    std::vector<int32_t> scaled;
    std::vector<int32_t> squares;
};

// A column's offsets do not depend on the row, so they are computed once per table. The
// allocations may throw std::bad_alloc, which calculate_transformation_table_value turns into a
// status.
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
        // Row 0 starts at column 1 because the caller has already written (0, 0). The array
        // pointers, the count and the cell index all move by `first` and must stay in step.
        const uint32_t first = j == 0 ? 1 : 0;
        const AxisOffset offset = axis_offset(grid_position(j), frame.axis_y, scale, frame);
        const TableRow row{columns.scaled.data() + first, columns.squares.data() + first, layout.columns - first,
                           offset.scaled, offset.normalised_square};
        // With &= the row is filled whatever came before; a short-circuiting && would leave the
        // rows after the first misfit unwritten.
        fit &= fill_row(table + layout.cell_index(j, first) * words_per_cell, row);
    }
    return fit;
}

// The comparisons are strict: an axis coordinate or radius of exactly 1.0 is refused.
bool optical_axis_is_accepted(const ModelFrame &frame) {
    const int32_t one = q_one(frame.frac_bits);
    return frame.axis_x > one && frame.axis_y > one && frame.norm_radius > one;
}

// The margin pointers matter in automatic mode alone; other modes may pass null for them.
bool has_outputs(const uint16_t *table, int32_t mode, int32_t *const margins[4]) {
    if (!table)
        return false;
    if (mode != automatic_mode)
        return true;
    for (int i = 0; i < 4; ++i)
        if (!margins[i])
            return false;
    return true;
}

// Dereferences all four pointers unchecked, so has_outputs must have accepted them in automatic
// mode. The order is that of the array built by the caller: top, bottom, left, right.
void write_edge_margins(const EdgeMargins &m, int32_t *const margins[4]) {
    *margins[0] = m.top;
    *margins[1] = m.bottom;
    *margins[2] = m.left;
    *margins[3] = m.right;
}

// The limit a refused mode-2 table leaves: the corner's where the corrected
// point of (0, 0) primed it or an edge point is pixel (0, 0), the one it
// came with otherwise.
double limit_after_refused_margins(const GeometryParameters &p, double fit_limit, double corner_limit) {
    const int f = p.frame.frac_bits;
    const bool edge_point_at_origin = q_to_int(p.frame.axis_x, f) == 0 || q_to_int(p.frame.axis_y, f) == 0;
    // In the second case the limit that came in is handed on to primed_fit_limit and the corner's
    // is not used directly.
    return edge_point_at_origin ? corner_limit : primed_fit_limit(p, fit_limit);
}

} // namespace

TableLayout table_layout_of(const GeometryParameters &p) noexcept {
    return table_layout(p.table_width, p.table_height);
}

// Each evaluation receives the limit the previous one returned, starting from 1.0 at (0, 0). The
// points therefore have to be visited in this order and cannot be computed independently.
std::vector<MappedGridPoint> mapped_grid_points(const TableLayout &layout, const CorrectionModel &model) {
    std::vector<MappedGridPoint> points;
    points.reserve(std::size_t{layout.rows} * layout.columns);
    double fit_limit = 1.0;
    for (uint32_t j = 0; j < layout.rows; ++j)
        for (uint32_t i = 0; i < layout.columns; ++i) {
            const MappedPixel m = apply_radial_model(model, fit_limit, grid_position(i), grid_position(j));
            fit_limit = m.fit_limit;
            points.push_back(MappedGridPoint{grid_position(i), grid_position(j), m.x, m.y});
        }
    return points;
}

// Returns the first misfit in row order, or nothing if all positions fit. The full list is built
// before the search starts, even when an early point fails.
std::optional<MappedGridPoint> first_unfit_grid_point(const TableLayout &layout, const CorrectionModel &model,
                                                      WordRange range) {
    for (const MappedGridPoint &p : mapped_grid_points(layout, model))
        if (!range.holds(p.mapped_x) || !range.holds(p.mapped_y))
            return p;
    return std::nullopt;
}

// `table` must have room for layout.byte_size() bytes. The result pairs the fit of all positions
// with the limit set by the corner.
FilledTable fill_transformation_table(uint16_t *table, const TableLayout &layout, const CorrectionModel &model,
                                      int hw_frac_bits) {
    const CoefficientSet &c = model.coefficients;
    const ModelFrame &frame = model.frame;
    const int f = frame.frac_bits;
    const int hw = hw_frac_bits;
    const ColumnOffsets columns = column_offsets(layout, model.scale, frame);

    // Pixel (0, 0) sets the limit that every other grid point is held to.
    const AxisOffset top_row = axis_offset(0, frame.axis_y, model.scale, frame);
    const AxisOffset first_column{columns.scaled[0], columns.squares[0]};
    const int32_t corner_k = positive_polynomial_at(c, first_column, top_row, f);
    const int32_t corner_limit = corner_fit_limit(corner_k, f);
    // The corner is held to the limit derived from its own polynomial value, so the limit has to
    // be known before its factor.
    const int32_t corner_factor = limited_factor(corner_k, corner_limit, f);
    uint16_t *corner = table + layout.cell_index(0, 0) * words_per_cell;
    const WordFormat format(hw);
    const int32_t corner_x = mapped_pixel(first_column.scaled, corner_factor, frame.axis_x, f);
    const int32_t corner_y = mapped_pixel(top_row.scaled, corner_factor, frame.axis_y, f);
    // The word is cut to 16 bits, so the fit is judged below from the whole positions. With 4
    // fractional bits, 2048 is stored as 0x8000, which reads back as -2048.
    corner[0] = format.word(corner_x);
    corner[1] = format.word(corner_y);
    const WordRange range = table_word_range(hw);
    const bool corner_fits = range.holds(corner_x) && range.holds(corner_y);

    // The others read the limit back from the double a process keeps.
    const double kept_limit = q_to_double(corner_limit, f);
    const int32_t fit_limit = fit_limit_in_q(kept_limit, f);
    // A null kernel selects the stepwise branch below; that happens whenever the folded format is
    // not exact for this pair of fractional bit counts.
    const FoldedRowKernel kernel =
        folded_format_is_exact(f, hw) ? folded_row_kernel(table_kernel_in_use(), c.c2 != 0, c.c4 != 0) : nullptr;
    bool rows_fit = false;
    if (kernel) {
        // Folded once for the whole table; the lambda refers to it, so it has to outlive
        // fill_rows.
        const FoldedTable folded = fold_table(c, frame, hw, fit_limit);
        rows_fit = fill_rows(table, layout, columns, model.scale, frame,
                             [&](uint16_t *cells, const TableRow &row) { return kernel(cells, row, folded); });
    } else {
        // One object, sized for a full row, serves all rows in turn.
        StepwiseTableRows stepwise(c, frame, hw, fit_limit, layout.columns);
        rows_fit = fill_rows(table, layout, columns, model.scale, frame,
                             [&](uint16_t *cells, const TableRow &row) { return stepwise.fill(cells, row); });
    }
    return {rows_fit && corner_fits, kept_limit};
}

// No table is needed for this, because filling one sets the limit from pixel (0, 0) alone.
double fit_limit_after_table(const GeometryParameters &p) noexcept {
    return corner_fit_factor_of(correction_model_for_mode(p));
}

// Checks run in a fixed order: outputs, a zero radius, then the margins, then the axis. The first
// two return with nothing written and the incoming limit unchanged. Being noexcept, the function
// must turn a failed allocation into a status, as an exception that escaped would end the process.
TableOutcome calculate_transformation_table_value(const GeometryParameters &p, double fit_limit, uint16_t *table,
                                                  int32_t *top_margin, int32_t *bottom_margin, int32_t *left_margin,
                                                  int32_t *right_margin) noexcept {
    int32_t *const margins[4] = {top_margin, bottom_margin, left_margin, right_margin};
    if (!has_outputs(table, p.mode, margins))
        return {TableStatus::null_output, fit_limit, std::nullopt, {}};
    // Without a table size the mode-2 margins would divide by zero.
    if (p.frame.norm_radius == 0)
        return {TableStatus::axis_refused, fit_limit, std::nullopt, {}};
    const CorrectionModel model = correction_model_for_mode(p);
    const bool automatic = p.mode == automatic_mode;
    // The 1.0 is a filler: other modes never read corner_limit.
    const double corner_limit = automatic ? corner_fit_factor_of(model) : 1.0;
    TableOutcome outcome{TableStatus::filled, fit_limit, std::nullopt, model};
    if (automatic) {
        // The margins are held to the limit that this table's own pixel
        // (0, 0) sets, as its words are, not to whatever an earlier
        // computation left.
        outcome.margins = calculate_edge_margins(model, p.table_width, p.table_height, corner_limit);
        // Written before the axis is checked, so automatic mode delivers margins even when the
        // table is then refused or memory runs out.
        write_edge_margins(*outcome.margins, margins);
    }
    // Where no table is filled, the limit stays as the margins' evaluations
    // left it.
    const auto without_table = [&](TableStatus status) {
        // Modes other than automatic evaluate no margins and so return the limit they were given.
        outcome.status = status;
        if (automatic)
            outcome.fit_limit = limit_after_refused_margins(p, fit_limit, corner_limit);
        return outcome;
    };
    if (!optical_axis_is_accepted(p.frame))
        return without_table(TableStatus::axis_refused);
    try {
        const FilledTable filled = fill_transformation_table(table, table_layout_of(p), model, p.hw_frac_bits);
        // With words_wrap the table has still been written in full, and its limit is reported as
        // for a table that fits.
        outcome.status = filled.fits ? TableStatus::filled : TableStatus::words_wrap;
        outcome.fit_limit = filled.fit_limit;
    } catch (const std::bad_alloc &) {
        // The column arrays are allocated before the first cell is written, so a failure there
        // leaves the table as it was.
        return without_table(TableStatus::no_memory);
    }
    return outcome;
}

} // namespace lc
