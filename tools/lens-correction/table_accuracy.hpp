// table --accuracy: how far the table, interpolated between its grid
// points as a dewarp block interpolates it, strays from the model's own
// mapping of every pixel.
#pragma once

#include "lens-correction/decoded_table.hpp"
#include "lens-engineering/table_interpolation.hpp"

#include <cstdio>

namespace lc::tools {

// The table's mapped grid points as the hardware sees them.
engineering::TableInterpolation interpolation_of(const TransformationTable &table);

// A TableWriter: key=value lines, first for the table as stored (whole
// pixels, so flooring is part of the deviation), then for bilinear
// interpolation alone (the grid points at the model's unfloored positions).
// Call right after compute_table, with the library state the table was
// computed from.
void write_table_accuracy(const TransformationTable &table, FILE *out);

} // namespace lc::tools
