/*
 * Fixes the scale that a fit with c1 = 1 leaves free, and carries the fit's uncertainty into that
 * scale. The choice compares the polynomial's maximum with the limit set at pixel (0, 0), and when
 * the limit is exceeded solves for the radius that maps onto that pixel. The error estimate undoes
 * the chosen scaling, then runs the same choice again on slightly shifted shapes, so both
 * functions must agree that the unscaled c1 is 1.
 */
#include "calibration/model_scale.hpp"

#include "lens-engineering/fold_over.hpp"
#include "lens-engineering/radial_polynomial.hpp"

#include <algorithm>
#include <cmath>

namespace lc::calibration {
namespace {

// The same mapping with the corrected picture 1/s times as large about the
// axis: c_i s^i, and every board's homography followed by that scaling.
ModelFit rescaled(const ModelFit &fit, double s) {
    // Focal length, poses and covariance are copied as they are and stay in the scale where c1 is
    // 1.
    ModelFit result = fit;
    double power = 1;
    // The power grows before it is used, so c1 takes s and c4 takes s^4.
    for (double &c : result.model.coefficients)
        c *= (power *= s);
    // The translation a (1 - 1/s) keeps the axis fixed: a/s + a (1 - 1/s) = a.
    const Position a = optical_axis(fit.model);
    const Homography shrink{{1 / s, 0, a.x * (1 - 1 / s), 0, 1 / s, a.y * (1 - 1 / s), 0, 0, 1}};
    for (auto &board : result.boards)
        board = shrink.after(board);
    return result;
}

} // namespace

const char *scale_rule_name(ScaleRule rule) { return rule == ScaleRule::axis ? "axis" : "origin"; }

ScaledFit choose_scale(const ModelFit &fit) {
    const ModelGeometry &model = fit.model;
    // The distance of pixel (0, 0) from the axis, in the polynomial's unit of radius.
    const double origin = std::hypot(model.axis_x, model.axis_y) / model.norm_radius;
    const engineering::Polynomial k = engineering::radial_factor(model.coefficients);
    const double limit = 1 / std::fabs(k(origin));
    if (engineering::polynomial_range(model).max_value <= limit)
        return {fit, ScaleRule::axis};
    // k_s(origin) = s k(s origin) = 1: s origin is the radius that the
    // mapping takes to origin.
    engineering::Polynomial reaching = engineering::mapped_radius(model.coefficients);
    // With the distance subtracted, the root is the radius that maps onto pixel (0, 0). For c1 =
    // 1, c3 = 0.25 and origin = 1.25 the root is 1, so s = 0.8 and the scaled polynomial gives 0.8
    // + 0.128 * 1.5625 = 1 there.
    reaching.terms[0] -= origin;
    const auto bound = engineering::root_bound(reaching);
    const auto radius = bound ? engineering::first_sign_change(reaching, 0, *bound) : std::nullopt;
    if (!radius || origin <= 0)
        return {fit, ScaleRule::axis};
    return {rescaled(fit, *radius / origin), ScaleRule::origin};
}

// With c1 = 1 before scaling, the scaled c1 is s itself, so rescaling by its reciprocal restores
// the fit.
StandardErrors standard_errors(const ScaledFit &scaled, bool axis_fitted) {
    // The unscaled fit's (c2, c3, c4, axis) carried through the choice of
    // scale by its derivative, by central differences.
    const ModelFit unscaled =
        scaled.rule == ScaleRule::origin ? rescaled(scaled.fit, 1 / scaled.fit.model.coefficients[0]) : scaled.fit;
    // Choosing the scale anew for each shifted shape makes the derivative include the change of s.
    const auto reported = [&](const std::array<double, 5> &shape) {
        ModelFit changed = unscaled;
        changed.model.coefficients = {1, shape[0], shape[1], shape[2]};
        changed.model.axis_x = shape[3];
        changed.model.axis_y = shape[4];
        const ModelGeometry m = choose_scale(changed).fit.model;
        return std::array<double, 6>{m.coefficients[0], m.coefficients[1], m.coefficients[2],
                                     m.coefficients[3], m.axis_x,          m.axis_y};
    };
    const ModelGeometry &m = unscaled.model;
    const std::array<double, 5> at{m.coefficients[1], m.coefficients[2], m.coefficients[3], m.axis_x, m.axis_y};
    const double steps[5] = {1e-6, 1e-6, 1e-6, 1e-3, 1e-3};
    double jacobian[6][5];
    for (int j = 0; j < 5; ++j) {
        auto up = at, down = at;
        up[j] += steps[j];
        down[j] -= steps[j];
        const auto a = reported(up), b = reported(down);
        for (int i = 0; i < 6; ++i)
            jacobian[i][j] = (a[i] - b[i]) / (2 * steps[j]);
    }
    // Variances are the diagonal of J cov J^T; correlations between the inputs count through the
    // off-diagonal terms.
    const auto &cov = scaled.fit.shape_covariance;
    std::array<double, 6> variance{};
    for (int i = 0; i < 6; ++i)
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                variance[i] += jacobian[i][a] * cov[a * 5 + b] * jacobian[i][b];
    StandardErrors result;
    // Rounding can leave a tiny negative variance, whose root would be NaN.
    for (int i = 0; i < 4; ++i)
        result.coefficients[i] = std::sqrt(std::max(0.0, variance[i]));
    if (axis_fitted)
        result.axis = {std::sqrt(std::max(0.0, variance[4])), std::sqrt(std::max(0.0, variance[5]))};
    return result;
}

} // namespace lc::calibration
