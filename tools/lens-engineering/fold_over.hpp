// Whether the correction keeps the image one-to-one: the mapped radius
// r k(r) must keep growing out to the farthest corner. Where its derivative
// k(r) + r k'(r) = c1 + 2 c2 r + 3 c3 r^2 + 4 c4 r^3 first changes sign, the
// mapping turns back and points beyond fold onto points inside.
#pragma once

#include "lens-engineering/model_geometry.hpp"

#include <optional>

namespace lc::engineering {

enum class MappedRadius {
    increasing,         // out to where it folds, if it does
    constant,           // r k(r) is 0 everywhere: every point maps onto the axis
    not_rising_at_axis, // r k(r) falls or stays from the axis out
};

struct FoldOver {
    MappedRadius shape;
    // The model radius at which r k(r) stops increasing, if it ever does
    // (0 when it never does).
    std::optional<double> fold_radius;
    FarthestCorner corner;
    bool one_to_one;
    // Where it folds on the way from the axis to the farthest corner, when
    // that happens inside the image.
    std::optional<PixelPosition> fold_pixel;
};

FoldOver analyse_fold_over(const ModelGeometry &geometry);

// The polynomial's smallest and largest value over the image, that is over
// model radii 0 to the farthest corner's.
struct PolynomialRange {
    double min_value, min_radius;
    double max_value, max_radius;
};

PolynomialRange polynomial_range(const ModelGeometry &geometry);

} // namespace lc::engineering
