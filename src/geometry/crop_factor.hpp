// The scale under which the model maps the alignment radius onto itself.
#pragma once

#include "geometry/coefficient_set.hpp"

#include <cstdint>

namespace lc {

// The normalised distance kept in place: between the top-edge distance
// (alignment 0) and the left-edge distance (alignment 1.0) of the axis.
int32_t alignment_radius() noexcept;

// Solves r k(r) = R by the iteration r <- R / k(r), at most 100 steps, and
// returns r / R. 1.0 when R is 0 or no table size is recorded.
int32_t calculate_crop_factor(const CoefficientSet &c) noexcept;

} // namespace lc
