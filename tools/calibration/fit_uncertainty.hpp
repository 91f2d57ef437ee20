// How far the fitted shape (c2, c3, c4 and the axis, with c1 = 1) may be
// off: from the Jacobian at the solution, which assumes independent
// corners of equal error and a model without fault, and from a jackknife
// over the views, which measures how much the result moves with the views
// taken and so holds where the corners' errors are not independent (a
// board not quite flat, a lens not quite radial).
#pragma once

#include "calibration/camera_model.hpp"

#include <array>
#include <optional>
#include <vector>

namespace lc::calibration {

// Row by row over (c2, c3, c4, axis x, axis y), the axis in pixels; rows
// of what was not fitted are 0.
using ShapeCovariance = std::array<double, 25>;

ShapeCovariance jacobian_covariance(const IntrinsicMask &mask, const Camera &camera,
                                    const std::vector<BoardView> &views, double pixels);

// Fewer views leave too few subsets for a spread.
constexpr std::size_t fewest_jackknife_views = 5;

// The views fall into at most this many groups.
constexpr std::size_t jackknife_groups = 10;

// The fit repeated without each group of views in turn, from the
// solution: (g - 1)/g times the sum of the squared deviations from the
// mean over the g groups. Nothing with fewer than fewest_jackknife_views
// or when a repeated fit fails.
std::optional<ShapeCovariance> jackknife_covariance(const IntrinsicMask &mask, const Camera &camera,
                                                    const std::vector<BoardView> &views, double pixels,
                                                    int iteration_limit);

} // namespace lc::calibration
