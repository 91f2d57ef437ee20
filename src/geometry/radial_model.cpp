/*
 * Maps a pixel through the radial model in fixed point and returns the fit limit to use for the
 * pixels after it. The offsets from the axis give k, the limit turns k into a factor, and the
 * factor scales both offsets. Pixel (0, 0) derives its limit from its own k and ignores the one
 * passed in.
 */
#include "geometry/radial_model.hpp"

namespace lc {
namespace {

int32_t corner_k(const CorrectionModel &model) {
    const ModelFrame &frame = model.frame;
    const AxisOffset dy = axis_offset(0, frame.axis_y, model.scale, frame);
    const AxisOffset dx = axis_offset(0, frame.axis_x, model.scale, frame);
    return positive_polynomial_at(model.coefficients, dx, dy, frame.frac_bits);
}

} // namespace

double corner_fit_factor_of(const CorrectionModel &model) noexcept {
    const int f = model.frame.frac_bits;
    return q_to_double(corner_fit_limit(corner_k(model), f), f);
}

ModelPosition model_position(const CorrectionModel &model, double fit_limit, int32_t x, int32_t y) noexcept {
    const ModelFrame &frame = model.frame;
    const int f = frame.frac_bits;
    const AxisOffset dy = axis_offset(y, frame.axis_y, model.scale, frame);
    const AxisOffset dx = axis_offset(x, frame.axis_x, model.scale, frame);
    const int32_t k = positive_polynomial_at(model.coefficients, dx, dy, f);
    // The corner's limit goes through the kept double like every other
    // pixel's, as it does when a later pixel reads it back.
    const int32_t limit = (x == 0 && y == 0) ? corner_fit_limit(k, f) : fit_limit_in_q(fit_limit, f);
    // If k is 1.25 at pixel (0, 0), the limit is 0.8 and k exceeds it, so the factor is about 1.0;
    // with k = 0.5 the limit is 2.0 and k stays.
    const int32_t factor = limited_factor(k, limit, f);
    return {mapped_position(dx.scaled, factor, frame.axis_x, f), mapped_position(dy.scaled, factor, frame.axis_y, f)};
}

MappedPixel apply_radial_model(const CorrectionModel &model, double fit_limit, int32_t x, int32_t y) noexcept {
    const int f = model.frame.frac_bits;
    const ModelPosition mapped = model_position(model, fit_limit, x, y);
    const double after = (x == 0 && y == 0) ? corner_fit_factor_of(model) : fit_limit;
    return {mapped.x >> f, mapped.y >> f, after};
}

} // namespace lc
