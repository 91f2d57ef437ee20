// The fitted corners as the dewarp block sees them: each ideal corner of
// the corrected picture taken through the transformation table,
// interpolated between its grid points.
#pragma once

#include "calibration/homography.hpp"
#include "common/number_parsing.hpp"
#include "lens-engineering/table_interpolation.hpp"

#include <optional>
#include <vector>

namespace lc::calibration {

using tools::ImageSize;

// Corners outside the corrected picture are not in the table's view and
// have no position.
std::vector<std::vector<std::optional<Position>>> through_table(const engineering::TableInterpolation &table,
                                                                ImageSize size,
                                                                const std::vector<std::vector<Position>> &ideal);

} // namespace lc::calibration
