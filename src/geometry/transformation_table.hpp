// The transformation table: every grid point of the recorded image size
// mapped through the model, in the hardware's fixed point.
#pragma once

#include "geometry/correction_model.hpp"
#include "geometry/table_layout.hpp"

#include <cstdint>

namespace lc {

// The layout for the size recorded by lens_correction_init_table.
TableLayout current_table_layout() noexcept;

// Fills every grid cell of `table` with the model's mapping, in grid order
// (pixel (0, 0) first, so that it sets the fit limit of all the others).
// Work that depends only on the row or only on the column is done once;
// the rest goes to the table kernel in use where the format allows the
// folded arithmetic, to the step-by-step rows otherwise. Throws
// std::bad_alloc when the column values do not fit in memory.
void fill_transformation_table(uint16_t *table, const TableLayout &layout, const CorrectionModel &model);

// 0 when the table was filled; -1, with a message, for a null pointer, an
// optical axis or normalised radius of 1.0 pixel or less, or no memory. In
// mode 2 the margins are written before the axis is tested.
int32_t calculate_transformation_table_value(uint16_t *table, int32_t *top_margin, int32_t *bottom_margin,
                                             int32_t *left_margin, int32_t *right_margin) noexcept;

} // namespace lc
