// The yardstick of the table: the same cubic evaluated the plain way, in
// double precision, for every grid point.
#pragma once

#include "geometry/table_layout.hpp"

#include <cstdint>

namespace lc::bench {

// Optical axis at the centre, radius unit half the smaller side.
struct CubicModel {
    uint32_t width;
    uint32_t height;
    double c[4]; // C1 .. C4
};

// Every grid point's mapped position, x then y, in grid order; no fixed
// point, no fit limit, no table words.
void map_grid_in_double(const CubicModel &model, const TableLayout &layout, double *mapped);

} // namespace lc::bench
