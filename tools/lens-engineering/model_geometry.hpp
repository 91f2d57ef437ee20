// What the analyses need to know about one evaluation of the model over an
// image: the coefficients, the scale, the optical axis and the unit of the
// normalised radius, all as the library holds them, in real numbers.
#pragma once

#include <array>
#include <cstdint>

namespace lc::engineering {

struct ModelGeometry {
    std::array<double, 4> coefficients{}; // c1 .. c4
    double scale = 1;                     // the crop-factor scale in mode 2, else 1
    double axis_x = 0, axis_y = 0;        // pixels
    double norm_radius = 0;               // pixels
    uint32_t width = 0, height = 0;
};

struct PixelPosition {
    int32_t x, y;
};

// The corner pixel of the image farthest from the optical axis, and its
// radius as the model sees it (scaled, in units of the normalised radius).
struct FarthestCorner {
    PixelPosition pixel;
    double model_radius;
};

FarthestCorner farthest_corner(const ModelGeometry &geometry);

} // namespace lc::engineering
