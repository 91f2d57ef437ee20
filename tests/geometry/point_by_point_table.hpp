// The transformation table evaluated the plain way: apply_radial_model for
// every grid point in grid order, nothing hoisted.
#pragma once

#include "geometry/correction_model.hpp"
#include "geometry/table_layout.hpp"

#include <cstdint>

namespace lc {

void fill_table_point_by_point(uint16_t *table, const TableLayout &layout, const CorrectionModel &model);

} // namespace lc
