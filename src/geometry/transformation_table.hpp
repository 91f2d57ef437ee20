// The transformation table: every grid point of the recorded image size
// mapped through the model, in the hardware's fixed point.
#pragma once

#include "geometry/correction_model.hpp"
#include "geometry/table_layout.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace lc {

// The layout for the size recorded by lens_correction_init_table.
TableLayout current_table_layout() noexcept;

// Fills every grid cell of `table` with the model's mapping, in grid order
// (pixel (0, 0) first, so that it sets the fit limit of all the others).
// Work that depends only on the row or only on the column is done once;
// the rest goes to the table kernel in use where the format allows the
// folded arithmetic, to the step-by-step rows otherwise. Returns whether
// every mapped position fits its word (table_word_range of hw_frac_bits);
// one that does not is stored wrapped all the same. Throws std::bad_alloc
// when the column values do not fit in memory.
bool fill_transformation_table(uint16_t *table, const TableLayout &layout, const CorrectionModel &model);

struct MappedGridPoint {
    int32_t x, y;               // the grid point
    int32_t mapped_x, mapped_y; // whole pixels, floored
};

// Every grid point in grid order with the position the model maps it to,
// one model call each (pixel (0, 0) first, which records its fit limit in
// corner_fit_factor as a table does): what the table's words hold, before
// they are cut to 16 bits. Throws std::bad_alloc.
std::vector<MappedGridPoint> mapped_grid_points(const TableLayout &layout, const CorrectionModel &model);

// The first of them whose position `range` does not hold, if any.
std::optional<MappedGridPoint> first_unfit_grid_point(const TableLayout &layout, const CorrectionModel &model,
                                                      WordRange range);

// 0 when the table was filled; -1, with a message, for a null pointer, an
// optical axis or normalised radius of 1.0 pixel or less, or no memory. In
// mode 2 the margins are written before the axis is tested. A table whose
// positions do not all fit their words is filled and returns 0 too, with
// one warning that names the first grid point that does not fit.
int32_t calculate_transformation_table_value(uint16_t *table, int32_t *top_margin, int32_t *bottom_margin,
                                             int32_t *left_margin, int32_t *right_margin) noexcept;

} // namespace lc
