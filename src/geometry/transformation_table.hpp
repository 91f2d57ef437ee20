// The transformation table: every grid point of a table size mapped
// through the model, in the hardware's fixed point.
#pragma once

#include "geometry/correction_model.hpp"
#include "geometry/edge_margins.hpp"
#include "geometry/table_layout.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace lc {

// The layout for the table size of `p`.
TableLayout table_layout_of(const GeometryParameters &p) noexcept;

// What filling the grid gave.
struct FilledTable {
    bool fits;        // every mapped position fits its word (table_word_range of hw_frac_bits)
    double fit_limit; // the limit pixel (0, 0) set, which every other grid point was held to
};

// Fills every grid cell of `table` with the model's mapping, in grid order
// (pixel (0, 0) first, so that it sets the fit limit of all the others).
// Work that depends only on the row or only on the column is done once;
// the rest goes to the table kernel in use where the format allows the
// folded arithmetic, to the step-by-step rows otherwise. A position that
// does not fit its word is stored wrapped all the same. Throws
// std::bad_alloc when the column values do not fit in memory.
FilledTable fill_transformation_table(uint16_t *table, const TableLayout &layout, const CorrectionModel &model,
                                      int hw_frac_bits);

struct MappedGridPoint {
    int32_t x, y;               // the grid point
    int32_t mapped_x, mapped_y; // whole pixels, floored
};

// Every grid point in grid order with the position the model maps it to,
// one model call each, pixel (0, 0) first with its limit holding all the
// others, as in a table: what the table's words hold, before they are cut
// to 16 bits. Throws std::bad_alloc.
std::vector<MappedGridPoint> mapped_grid_points(const TableLayout &layout, const CorrectionModel &model);

// The first of them whose position `range` does not hold, if any.
std::optional<MappedGridPoint> first_unfit_grid_point(const TableLayout &layout, const CorrectionModel &model,
                                                      WordRange range);

enum class TableStatus {
    filled,       // every position fits its word
    words_wrap,   // filled, but a position does not fit its word and is held wrapped
    null_output,  // the table pointer, or in mode 2 a margin pointer, is null
    axis_refused, // optical axis or norm_radius of 1.0 pixel or less (also: no table size)
    no_memory,
};

struct TableOutcome {
    TableStatus status;
    double fit_limit;                   // the limit after the call
    std::optional<EdgeMargins> margins; // mode 2, when written
    CorrectionModel model;              // the set and scale the table was (or would be) filled with

    // What lens_correction_calculate_transformation_table returns.
    int32_t result() const { return status == TableStatus::filled ? 0 : -1; }
};

// The whole computation behind lens_correction_calculate_transformation_table
// for `p`, which a process enters with the limit `fit_limit`. In mode 2 the
// margins come first, before the axis is judged, and are written to the
// four pointers; words and margins come from the one limit this table's
// pixel (0, 0) sets, so identical calls give identical margins. Logs
// nothing: the status says what went wrong.
TableOutcome calculate_transformation_table_value(const GeometryParameters &p, double fit_limit, uint16_t *table,
                                                  int32_t *top_margin, int32_t *bottom_margin, int32_t *left_margin,
                                                  int32_t *right_margin) noexcept;

// The limit a process holds after a table of `p` (one that is not
// refused): the reciprocal of the polynomial at pixel (0, 0) of the model
// `p`'s mode selects.
double fit_limit_after_table(const GeometryParameters &p) noexcept;

} // namespace lc
