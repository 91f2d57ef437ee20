/*
 * Applies the radial model to single points: one function finds the largest model radius the image
 * reaches, the other maps a corrected position to the camera's.
 */
#include "lens-engineering/model_geometry.hpp"

#include "lens-engineering/radial_polynomial.hpp"

#include <cmath>

namespace lc::engineering {

FarthestCorner farthest_corner(const ModelGeometry &g) {
    const int32_t right = g.width > 0 ? static_cast<int32_t>(g.width - 1) : 0;
    const int32_t bottom = g.height > 0 ? static_cast<int32_t>(g.height - 1) : 0;
    const PixelPosition corners[] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
    FarthestCorner farthest{corners[0], -1};
    // All four are compared because the axis need not be central. Even when it is, they differ:
    // for 1920x1080 with the axis at (960, 540), corner (0, 0) is 1101.45 pixels away, radius 2.04
    // in units of 540, and beats (1919, 1079).
    for (const auto &corner : corners) {
        const double distance = std::hypot(corner.x - g.axis_x, corner.y - g.axis_y);
        const double radius = g.norm_radius > 0 ? std::fabs(g.scale) * distance / g.norm_radius : 0;
        if (radius > farthest.model_radius)
            farthest = {corner, radius};
    }
    return farthest;
}

Position camera_position(const ModelGeometry &g, Position corrected) {
    const double dx = corrected.x - g.axis_x, dy = corrected.y - g.axis_y;
    // norm_radius must not be 0 here. The factor depends on the scaled radius, and the offset
    // below is scaled as well.
    const double k = radial_factor(g.coefficients)(g.scale * std::hypot(dx, dy) / g.norm_radius);
    return {g.axis_x + dx * g.scale * k, g.axis_y + dy * g.scale * k};
}

} // namespace lc::engineering
