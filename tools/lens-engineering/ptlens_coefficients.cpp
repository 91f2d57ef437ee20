/*
 * Stateless arithmetic that rescales a profile's polynomial to this model's unit of radius;
 * profile_unit_pixels gives the divisor of the ratio s that coefficients_from_ptlens takes.
 */
#include "lens-engineering/ptlens_coefficients.hpp"

#include <algorithm>
#include <cmath>

namespace lc::engineering {

double profile_extrapolation(const ProfileFrame &profile, double camera_crop) {
    return std::max(0.0, profile.crop_factor / camera_crop - 1);
}

double profile_unit_pixels(const ProfileFrame &profile, double camera_crop, uint32_t width, uint32_t height) {
    // The longer side over the shorter, so 2:3 and 3:2 both give 1.5.
    const double aspect = std::max(profile.aspect, 1 / profile.aspect);
    const double half_diagonal = std::hypot(double(width) - 1, double(height) - 1) / 2;
    return half_diagonal * camera_crop / (profile.crop_factor * std::hypot(aspect, 1.0));
}

std::array<double, 4> coefficients_from_ptlens(const PtlensModel &m, double s) {
    const double d = m.d ? *m.d : 1 - m.a - m.b - m.c;
    return {d, m.c * s, m.b * s * s, m.a * s * s * s};
}

} // namespace lc::engineering
