/*
 * Recomputes the two view angles from how far the correction moves the image edges. Mode 2 maps
 * the left and top edge points through the automatic model, turns each mapped position into a
 * share of the half side, and scales the tangent of the half angle by it. The fit limit passes
 * through the evaluations in order, first primed, then left, then top, and the last one is
 * returned.
 */
#include "geometry/corrected_fov.hpp"

#include "fixmath/fixmath.h"
#include "fixmath/q_format.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/radial_model.hpp"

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
    // An edge mapped outside the image counts as 0 and leaves the full share. With a half side of
    // 960, an edge mapped to 96 leaves 864 / 960 = 0.9.
    return q_div(q_from_int(wrapping_sub(half, std::max(mapped_edge, 0)), f), q_from_int(half, f), f);
}

double corrected_angle(double degrees, int32_t share, int f) {
    // For 90 degrees and a share of 0.9, the half angle is 45 degrees with tangent 1, and twice
    // atan(0.9) gives about 83.97 degrees.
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

// Half of a side below 2 is 0 in whole pixels, and remaining_share divides by that half.
bool table_size_allows_fov(const GeometryParameters &p) { return p.table_width >= 2 && p.table_height >= 2; }

CorrectedFov automatic_fov(const GeometryParameters &p, double fit_limit, double hfov, double vfov) {
    if (!correction_model_is_usable(p) || !table_size_allows_fov(p))
        return {hfov, vfov, fit_limit, true};
    const int f = p.frame.frac_bits;
    const CorrectionModel model = automatic_correction_model(p);
    const int32_t ax = q_to_int(p.frame.axis_x, f);
    const int32_t ay = q_to_int(p.frame.axis_y, f);
    const MappedPixel left = apply_radial_model(model, primed_fit_limit(p, fit_limit), 0, ay);
    const MappedPixel top = apply_radial_model(model, left.fit_limit, ax, 0);
    return {corrected_angle(hfov, remaining_share(p.table_width / 2, left.x, f), f),
            corrected_angle(vfov, remaining_share(p.table_height / 2, top.y, f), f), top.fit_limit, true};
}

} // namespace

CorrectedFov calculate_lens_corrected_fov(const GeometryParameters &p, double fit_limit, double hfov,
                                          double vfov) noexcept {
    if (p.mode == automatic_mode)
        return automatic_fov(p, fit_limit, hfov, vfov);
    return {hfov, vfov, fit_limit, p.mode == 0};
}

} // namespace lc
