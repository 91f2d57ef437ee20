// The model's mapping of one pixel before the library floors it to whole
// pixels: the library's own model_position, in pixels as doubles.
#pragma once

#include "lens-engineering/model_geometry.hpp"
#include "tools_interface/inspection.hpp"

#include <cstdint>

namespace lc::engineering {

// Limited by `fit_limit`, at pixel (0, 0) by the corner's own limit, as
// apply_radial_model is.
Position exact_model_position(const CorrectionModel &model, double fit_limit, int32_t x, int32_t y);

} // namespace lc::engineering
