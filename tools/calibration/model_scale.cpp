#include "calibration/model_scale.hpp"

#include "lens-engineering/fold_over.hpp"
#include "lens-engineering/radial_polynomial.hpp"

#include <cmath>

namespace lc::calibration {
namespace {

// The same mapping with the corrected picture 1/s times as large about the
// axis: c_i s^i, and every board's homography followed by that scaling.
ModelFit rescaled(const ModelFit &fit, double s) {
    ModelFit result = fit;
    double power = 1;
    for (double &c : result.model.coefficients)
        c *= (power *= s);
    const Position a = fit.model.axis;
    const Homography shrink{{1 / s, 0, a.x * (1 - 1 / s), 0, 1 / s, a.y * (1 - 1 / s), 0, 0, 1}};
    for (auto &board : result.boards)
        board = shrink.after(board);
    return result;
}

} // namespace

const char *scale_rule_name(ScaleRule rule) { return rule == ScaleRule::axis ? "axis" : "origin"; }

engineering::ModelGeometry model_geometry(const RadialModel &model, PictureSize size) {
    return {model.coefficients, 1, model.axis.x, model.axis.y, model.norm_radius, size.width, size.height};
}

ScaledFit choose_scale(const ModelFit &fit, PictureSize size) {
    const RadialModel &model = fit.model;
    const double origin = std::hypot(model.axis.x, model.axis.y) / model.norm_radius;
    const engineering::Polynomial k = engineering::radial_factor(model.coefficients);
    const double limit = 1 / std::fabs(k(origin));
    if (engineering::polynomial_range(model_geometry(model, size)).max_value <= limit)
        return {fit, ScaleRule::axis};
    // k_s(origin) = s k(s origin) = 1: s origin is the radius that the
    // mapping takes to origin.
    engineering::Polynomial reaching = engineering::mapped_radius(model.coefficients);
    reaching.terms[0] -= origin;
    const auto bound = engineering::root_bound(reaching);
    const auto radius = bound ? engineering::first_sign_change(reaching, 0, *bound) : std::nullopt;
    if (!radius || origin <= 0)
        return {fit, ScaleRule::axis};
    return {rescaled(fit, *radius / origin), ScaleRule::origin};
}

} // namespace lc::calibration
