// The yardstick of the table: the same cubic evaluated the plain way, in
// double precision, for every grid point.
#pragma once

#include "geometry/table_layout.hpp"
#include "lens-engineering/model_geometry.hpp"

#include <cstdint>

namespace lc::bench {

using engineering::ModelGeometry;

// Every grid point's mapped position, x then y, in grid order; no fixed
// point, no fit limit, no table words.
void map_grid_in_double(const ModelGeometry &model, const TableLayout &layout, double *mapped);

} // namespace lc::bench
