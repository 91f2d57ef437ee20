// What the tools read of the library beyond its public header, taken from
// the inspection interface (camera/inspection.hpp): the values of the
// loaded configuration that no exported getter gives, and the positions
// the library's table maps its grid to before they are cut to 16-bit
// words.
#pragma once

#include "geometry/correction_model.hpp"
#include "geometry/table_layout.hpp"
#include "geometry/transformation_table.hpp"

#include <cstdint>
#include <vector>

namespace lc::tools {

// Read-only copy of the loaded parameters, in the library's fixed point.
struct LibraryView {
    int math_frac_bits = 0;
    int hw_frac_bits = 0;
    int32_t axis_x = 0, axis_y = 0; // Q(F)
    int32_t norm_radius = 0;        // Q(F), for the size of the last init_table
    uint32_t table_width = 0, table_height = 0;
};

LibraryView library_view();

// The model the configured mode uses (mode 2: the automatic set and its
// crop factor).
CorrectionModel configured_model();
// The current coefficients, unscaled: what modes 0 and 1 use, and what a
// configuration stores.
CorrectionModel current_model();

// Every grid point of `layout` with the position the library's table maps
// it to under `model`, whole pixels before the cut to 16 bits, in grid
// order (pixel (0, 0) first, whose fit limit holds for all the others, as
// in the table).
std::vector<MappedGridPoint> library_grid(const TableLayout &layout, const CorrectionModel &model);

} // namespace lc::tools
