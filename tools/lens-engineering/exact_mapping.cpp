#include "lens-engineering/exact_mapping.hpp"

#include "geometry/q_format.hpp"
#include "geometry/radial_model.hpp"

namespace lc::engineering {

Position exact_model_position(const CoefficientSet &c, int32_t scale, int32_t x, int32_t y) {
    const ModelFrame frame = current_model_frame();
    const int f = frame.frac_bits;
    const AxisOffset dy = axis_offset(y, frame.axis_y, scale, frame);
    const AxisOffset dx = axis_offset(x, frame.axis_x, scale, frame);
    const int32_t k = positive_polynomial_at(c, dx, dy, f);
    const int32_t fit_limit = (x == 0 && y == 0) ? corner_fit_limit(k, f) : current_fit_limit(f);
    const int32_t factor = limited_factor(k, fit_limit, f);
    return {q_to_double(wrapping_add(q_mul(dx.scaled, factor, f), frame.axis_x), f),
            q_to_double(wrapping_add(q_mul(dy.scaled, factor, f), frame.axis_y), f)};
}

} // namespace lc::engineering
