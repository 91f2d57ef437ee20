#include "geometry/corrected_fov.hpp"

#include "fixmath/fixmath.h"
#include "fixmath/q_format.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/radial_model.hpp"
#include "lens_correction.h"
#include "platform/log.hpp"
#include "state/state.hpp"

#include <algorithm>
#include <cstdint>

namespace lc {
namespace {

// pi/180 and 180/pi rounded to single precision, then widened.
constexpr double degrees_to_radians = 0x1.1df46ap-6; // 0.01745329238474369
constexpr double radians_to_degrees = 0x1.ca5dc2p+5; // 57.295780181884766

// (half - max(edge, 0)) / half: how much of the half side is left between
// the mapped edge point and the image centre.
int32_t remaining_share(uint32_t half_side, int32_t mapped_edge, int f) {
    const auto half = static_cast<int32_t>(half_side);
    return q_div(q_from_int(wrapping_sub(half, std::max(mapped_edge, 0)), f), q_from_int(half, f), f);
}

double corrected_angle(double degrees, int32_t share, int f) {
    const int32_t half_degrees = q_div(q_from_double(degrees, f), q_from_int(2, f), f);
    const int32_t half_radians = q_mul(q_from_double(degrees_to_radians, f), half_degrees, f);
    const int32_t cosine = fx_cosx(half_radians, f);
    if (cosine == 0)
        return degrees;
    const int32_t tangent = q_div(fx_sinx(half_radians, f), cosine, f);
    const int32_t corrected = fx_atanx(q_mul(share, tangent, f), f);
    const int32_t in_degrees = q_mul(q_mul(corrected, q_from_double(radians_to_degrees, f), f), q_from_int(2, f), f);
    return q_to_double(in_degrees, f);
}

bool table_size_allows_fov() { return lens_state.table_width >= 2 && lens_state.table_height >= 2; }

void calculate_automatic_fov(double hfov, double vfov, double *out_hfov, double *out_vfov) {
    *out_hfov = hfov;
    *out_vfov = vfov;
    if (!correction_model_is_usable() || !table_size_allows_fov())
        return;
    const int f = lens_state.math_frac_bits;
    prime_corner_fit_factor();
    const CorrectionModel model = automatic_correction_model();
    const int32_t ax = q_to_int(lens_state.optical_axis_x, f);
    const int32_t ay = q_to_int(lens_state.optical_axis_y, f);
    int32_t left = 0;
    int32_t top = 0;
    int32_t unused = 0;
    apply_radial_model(model.coefficients, model.scale, 0, ay, &left, &unused);
    apply_radial_model(model.coefficients, model.scale, ax, 0, &unused, &top);
    *out_hfov = corrected_angle(hfov, remaining_share(lens_state.table_width / 2, left, f), f);
    *out_vfov = corrected_angle(vfov, remaining_share(lens_state.table_height / 2, top, f), f);
}

} // namespace

void calculate_lens_corrected_fov(double hfov, double vfov, double *out_hfov, double *out_vfov) noexcept {
    if (lens_state.mode == automatic_mode) {
        calculate_automatic_fov(hfov, vfov, out_hfov, out_vfov);
        return;
    }
    if (lens_state.mode != 0)
        log_message(LOG_ERR, "%s: Not implemented for mode %d", "calculate_lens_corrected_fov", lens_state.mode);
    *out_hfov = hfov;
    *out_vfov = vfov;
}

} // namespace lc

extern "C" void lens_correction_calculate_lens_corrected_fov(double hfov, double vfov, double *out_hfov,
                                                             double *out_vfov) {
    if (!out_hfov || !out_vfov) {
        lc::log_message(LOG_ERR, "%s: Received Null-pointer as input values",
                        "lens_correction_calculate_lens_corrected_fov");
        return;
    }
    lc::calculate_lens_corrected_fov(hfov, vfov, out_hfov, out_vfov);
}
