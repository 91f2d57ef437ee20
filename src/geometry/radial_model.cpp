#include "geometry/radial_model.hpp"

#include "geometry/corner_fit_factor.hpp"
#include "state/state.hpp"

namespace lc {

ModelFrame current_model_frame() {
    return {lens_state.math_frac_bits, lens_state.optical_axis_x, lens_state.optical_axis_y, lens_state.norm_radius};
}

int32_t corner_fit_limit(int32_t k, int f) {
    const int32_t limit = q_div(q_one(f), k, f);
    corner_fit_factor = q_to_double(limit, f);
    return limit;
}

int32_t current_fit_limit(int f) { return q_from_double(corner_fit_factor, f); }

ModelPosition model_position(const CoefficientSet &c, int32_t scale, int32_t x, int32_t y) noexcept {
    const ModelFrame frame = current_model_frame();
    const int f = frame.frac_bits;
    const AxisOffset dy = axis_offset(y, frame.axis_y, scale, frame);
    const AxisOffset dx = axis_offset(x, frame.axis_x, scale, frame);
    const int32_t k = positive_polynomial_at(c, dx, dy, f);
    const int32_t fit_limit = (x == 0 && y == 0) ? corner_fit_limit(k, f) : current_fit_limit(f);
    const int32_t factor = limited_factor(k, fit_limit, f);
    return {mapped_position(dx.scaled, factor, frame.axis_x, f), mapped_position(dy.scaled, factor, frame.axis_y, f)};
}

void apply_radial_model(const CoefficientSet &c, int32_t scale, int32_t x, int32_t y, int32_t *out_x,
                        int32_t *out_y) noexcept {
    const int f = lens_state.math_frac_bits;
    const ModelPosition mapped = model_position(c, scale, x, y);
    *out_x = mapped.x >> f;
    *out_y = mapped.y >> f;
}

} // namespace lc
