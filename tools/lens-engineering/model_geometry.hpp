// The model in real numbers, one value for the tools and the benchmarks:
// the coefficients, the scale, the optical axis and the unit of the
// normalised radius, as the library holds them or as a yardstick chooses
// them. Header-only apart from farthest_corner, so that the benchmarks
// take it without the tools' libraries.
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

struct Position {
    double x, y;
};

// The library's unit of the normalised radius for a width x height image:
// half the smaller side.
inline double norm_radius_for(uint32_t width, uint32_t height) { return (width < height ? width : height) / 2.0; }

// The optical axis at the centre of a width x height image and the
// library's unit; scale 1.
inline ModelGeometry centred_model(uint32_t width, uint32_t height, const std::array<double, 4> &coefficients) {
    return {coefficients, 1, width / 2.0, height / 2.0, norm_radius_for(width, height), width, height};
}

inline Position optical_axis(const ModelGeometry &geometry) { return {geometry.axis_x, geometry.axis_y}; }

// Where the camera sees the point that lies at `corrected` in the corrected
// picture: A + s (p - A) k(s |p - A| / n), with A the optical axis, s the
// scale and n the unit of the normalised radius.
Position camera_position(const ModelGeometry &geometry, Position corrected);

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
