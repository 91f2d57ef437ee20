// Coefficients of the panorama-tools radial model, r_src = (a r^3 + b r^2 +
// c r + d) r, in this library's terms. Both models map a corrected position
// to the distorted one it is taken from. This model's unit of r is half the
// smaller image side; a profile's is half the smaller side of the pictures
// it was calibrated on, which on this camera's picture is another length
// unless both have the same aspect ratio and crop factor. With s the ratio
// of the two units (ours over the profile's), c1 = d, c2 = c s, c3 = b s^2,
// c4 = a s^3.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lc::engineering {

struct PtlensModel {
    double a, b, c;
    std::optional<double> d; // 1 - a - b - c when not given: the profile's radius 1 keeps its place
};

// Where a profile was calibrated: the aspect ratio of those pictures
// (width over height, either way round) and the camera's crop factor.
struct ProfileFrame {
    double aspect;
    double crop_factor;
};

// The profile's unit of r, in pixels of a width x height picture from a
// camera of crop factor `camera_crop`: the half diagonal of the picture,
// measured between the centres of its corner pixels, as a share of the half
// diagonal of the calibration frame that half its smaller side is, scaled
// by the two crop factors. (For a 3:2 full-frame profile on a 1920x1080
// picture of a full-frame camera: 610.6 pixels.)
double profile_unit_pixels(const ProfileFrame &profile, double camera_crop, uint32_t width, uint32_t height);

// How far beyond the radius a profile was calibrated on the picture may
// reach before an import needs --allow-extrapolation: a polynomial fitted
// out to a radius says less and less of the lens past it.
inline constexpr double largest_extrapolation = 0.05;

// How far the picture's corner reaches beyond the corner of the frame the
// profile was calibrated on, as a share of that radius (0 inside it). A
// crop factor is the ratio of the full-frame diagonal to the sensor's, so
// the two corners lie in the ratio of the crop factors whatever the aspect
// ratios.
double profile_extrapolation(const ProfileFrame &profile, double camera_crop);

// `unit_ratio` is s: this model's unit over the profile's (1 when they are
// the same).
std::array<double, 4> coefficients_from_ptlens(const PtlensModel &model, double unit_ratio = 1);

} // namespace lc::engineering
