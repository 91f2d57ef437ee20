// table --accuracy: how far the table, interpolated between its grid
// points as a dewarp block interpolates it, strays from the model's own
// mapping of every pixel.
#pragma once

#include "common/number_parsing.hpp"
#include "common/record.hpp"
#include "lens-correction/decoded_table.hpp"
#include "lens-engineering/table_interpolation.hpp"
#include "tools_interface/inspection.hpp"

namespace lc::tools {

// The table's mapped grid points as the hardware sees them.
engineering::TableInterpolation interpolation_of(const TransformationTable &table);

// The table the library computes for `size` under `model`, in whole pixels
// before the cut to 16 bits: first as stored (flooring is part of the
// deviation), then for bilinear interpolation alone (the grid points at the
// model's unfloored positions), both against the model's mapping with the
// fit limit that the table's pixel (0, 0) sets.
Record table_accuracy(ImageSize size, const CorrectionModel &model);

} // namespace lc::tools
