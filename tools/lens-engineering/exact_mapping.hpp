// The model's mapping of one pixel before the library floors it to whole
// pixels: the library's own model_position, in pixels as doubles.
#pragma once

#include "geometry/coefficient_set.hpp"

#include <cstdint>

namespace lc::engineering {

struct Position {
    double x, y;
};

// Reads the optical axis, the normalised radius and corner_fit_factor from
// the library state; at pixel (0, 0) it records the fit limit there, as
// apply_radial_model does.
Position exact_model_position(const CoefficientSet &c, int32_t scale, int32_t x, int32_t y);

} // namespace lc::engineering
