// The coefficient set and scale that the engineering commands examine: the
// one the mode selects, or four coefficients from the command line taking
// its place (scaled by their own crop factor in mode 2), in the library's
// fixed point, together with the image they are applied to.
#pragma once

#include "lens-correction/geometry_setup.hpp"
#include "tools_interface/inspection.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace lc::tools {

// The arguments C1 C2 C3 C4, or nothing when there are none; throws
// UsageError for another count or a value that is not a number.
std::optional<std::array<double, 4>> given_coefficients(const std::vector<std::string> &arguments);

// Call after prepare_geometry.
CorrectionModel model_under_study(const Geometry &geometry, const std::optional<std::array<double, 4>> &given);

} // namespace lc::tools
