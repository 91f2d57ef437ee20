// The same lens with the corrected picture zoomed: c1 .. c4 and (z c1, z^2
// c2, z^3 c3, z^4 c4) map the camera's picture alike, the corrected picture
// 1/z times as large about the optical axis (the pixel at radius r shows
// what the other set shows at z r). Choosing z so that the largest k over
// the picture is 1 leaves the library's fit limit idle: the limit is the
// reciprocal of k at pixel (0, 0), which is then at least 1.
#pragma once

#include "lens-engineering/model_geometry.hpp"

#include <array>
#include <optional>

namespace lc::engineering {

std::array<double, 4> zoomed_coefficients(const std::array<double, 4> &c, double z);

// The z at which the largest k of `geometry`'s set over its picture, out
// to the farthest corner, is 1; nothing when k is nowhere above 0 there.
std::optional<double> normalising_zoom(const ModelGeometry &geometry);

} // namespace lc::engineering
