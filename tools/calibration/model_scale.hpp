// The fit fixes the shape of the polynomial but not its scale: c1..c4 and
// (s c1, s^2 c2, s^3 c3, s^4 c4) map the camera's picture alike, the
// corrected picture 1/s times as large about the optical axis. The scale is
// chosen so that the library's corner fit limit (the reciprocal of the
// polynomial at pixel (0, 0), applied wherever the polynomial exceeds it)
// leaves the mapping as fitted.
#pragma once

#include "calibration/model_fit.hpp"
#include "lens-engineering/model_geometry.hpp"

#include <array>
#include <optional>

namespace lc::calibration {

enum class ScaleRule {
    axis,   // c1 = 1: the corrected picture keeps the camera's scale at the optical axis
    origin, // k = 1 at pixel (0, 0), which then maps onto itself
};

const char *scale_rule_name(ScaleRule rule);

struct ScaledFit {
    ModelFit fit;
    ScaleRule rule;
};

// c1 = 1 when the polynomial stays within the limit that it sets at pixel
// (0, 0), else the scale at which the polynomial is 1 there. A mapping that
// folds over before pixel (0, 0) keeps c1 = 1.
ScaledFit choose_scale(const ModelFit &fit);

// Standard errors of c1 .. c4 and of the axis (pixels) in the scale that
// choose_scale picks, from the fit's covariance; nothing for the axis
// when it was kept.
struct StandardErrors {
    std::array<double, 4> coefficients{};
    std::optional<std::array<double, 2>> axis;
};
StandardErrors standard_errors(const ScaledFit &scaled, bool axis_fitted);

} // namespace lc::calibration
