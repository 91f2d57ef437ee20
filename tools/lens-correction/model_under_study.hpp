// The coefficient set and scale that the engineering commands examine: the
// one the mode selects, or four coefficients from the command line taking
// its place (scaled by their own crop factor in mode 2), in the library's
// fixed point, together with the image they are applied to.
#pragma once

#include "geometry/correction_model.hpp"
#include "lens-correction/geometry_setup.hpp"
#include "lens-engineering/model_geometry.hpp"

#include <array>
#include <optional>

namespace lc::tools {

// Call after prepare_geometry.
CorrectionModel model_under_study(const Geometry &geometry, const std::optional<std::array<double, 4>> &given);

engineering::ModelGeometry model_geometry(const CorrectionModel &model, const Geometry &geometry);

} // namespace lc::tools
