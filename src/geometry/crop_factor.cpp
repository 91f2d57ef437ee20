#include "geometry/crop_factor.hpp"

#include "geometry/q_format.hpp"
#include "geometry/radial_model.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

namespace lc {
namespace {

constexpr int max_replacements = 100;

// |a - b| < tolerance, the difference wrapping and its magnitude taken
// unsigned, so that INT32_MIN has one.
bool within_tolerance(int32_t a, int32_t b, int32_t tolerance) {
    const int32_t difference = wrapping_sub(a, b);
    const uint32_t magnitude = difference < 0 ? 0u - static_cast<uint32_t>(difference)
                                              : static_cast<uint32_t>(difference);
    return magnitude < static_cast<uint32_t>(tolerance);
}

} // namespace

int32_t alignment_radius() noexcept {
    const int f = lens_state.math_frac_bits;
    const int32_t ax = lens_state.optical_axis_x;
    const int32_t ay = lens_state.optical_axis_y;
    const int32_t distance = wrapping_sub(ay, q_mul(wrapping_sub(ay, ax), lens_state.alignment, f));
    return q_div(distance, lens_state.norm_radius, f);
}

int32_t calculate_crop_factor(const CoefficientSet &c) noexcept {
    const int f = lens_state.math_frac_bits;
    const int32_t target = alignment_radius();
    if (target == 0 || lens_state.norm_radius == 0)
        return q_one(f);
    // 2^-12; below 12 fractional bits it is 0 and only f = 0 ends early.
    const int32_t tolerance = q_one(f) >> 12;
    int32_t r = target;
    for (int replaced = 0; replaced < max_replacements; ++replaced) {
        const int32_t mapped = q_mul(model_polynomial(c, r, f), r, f);
        if (within_tolerance(target, mapped, tolerance) || mapped == 0)
            break;
        r = q_div(q_mul(r, target, f), mapped, f);
    }
    return q_div(r, target, f);
}

} // namespace lc

extern "C" double lens_correction_calculate_crop_factor(double c1, double c2, double c3, double c4) {
    using namespace lc;
    const int f = lens_state.math_frac_bits;
    const CoefficientSet c{q_from_float(c1, f), q_from_float(c2, f), q_from_float(c3, f), q_from_float(c4, f)};
    return static_cast<double>(q_to_float(calculate_crop_factor(c), f));
}
