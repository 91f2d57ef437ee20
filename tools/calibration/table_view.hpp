// The fitted corners as the dewarp block sees them: each ideal corner of
// the corrected picture taken through the transformation table,
// interpolated between its grid points.
#pragma once

#include "calibration/real_radial_model.hpp"
#include "lens-engineering/table_interpolation.hpp"

#include <optional>
#include <vector>

namespace lc::calibration {

// Corners outside the corrected picture are not in the table's view and
// have no position.
std::vector<std::vector<std::optional<Position>>> through_table(const engineering::TableInterpolation &table,
                                                                PictureSize size,
                                                                const std::vector<std::vector<Position>> &ideal);

} // namespace lc::calibration
