/*
 * Tests whether the radial mapping stays one-to-one out to the farthest corner, and finds the
 * extremes of its factor k over the same range. The mapping folds where the slope of the mapped
 * radius turns negative, since two radii then land on the same place.
 */
#include "lens-engineering/fold_over.hpp"

#include "lens-engineering/radial_polynomial.hpp"

#include <cmath>
#include <vector>

namespace lc::engineering {
namespace {

// Fraction 0 is the axis and 1 the corner, rounded to the nearest pixel.
PixelPosition point_towards(const ModelGeometry &g, const FarthestCorner &corner, double fraction) {
    const double x = g.axis_x + (corner.pixel.x - g.axis_x) * fraction;
    const double y = g.axis_y + (corner.pixel.y - g.axis_y) * fraction;
    return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

// The sign of p just beyond r = 0: that of its lowest non-zero term; 0 for
// the zero polynomial.
int sign_past_zero(const Polynomial &p) {
    for (const double term : p.terms)
        if (term != 0)
            return term > 0 ? 1 : -1;
    return 0;
}

} // namespace

FoldOver analyse_fold_over(const ModelGeometry &g) {
    FoldOver result{MappedRadius::increasing, std::nullopt, farthest_corner(g), true, std::nullopt};
    const Polynomial slope = mapped_radius(g.coefficients).derivative();
    if (const int sign = sign_past_zero(slope); sign <= 0) {
        result.shape = sign == 0 ? MappedRadius::constant : MappedRadius::not_rising_at_axis;
        result.fold_radius = 0;
    } else if (const auto bound = root_bound(slope)) {
        // No root lies beyond the bound, so the search misses none. The fold may lie outside the
        // image; fold_radius is then set while one_to_one stays true.
        result.fold_radius = first_sign_change(slope, 0, *bound);
    }
    // Folding exactly at the corner leaves the image itself one-to-one.
    if (result.fold_radius && *result.fold_radius < result.corner.model_radius) {
        result.one_to_one = false;
        result.fold_pixel = point_towards(g, result.corner, *result.fold_radius / result.corner.model_radius);
    }
    return result;
}

PolynomialRange polynomial_range(const ModelGeometry &g) {
    const Polynomial k = radial_factor(g.coefficients);
    const double edge = farthest_corner(g).model_radius;
    std::vector<double> radii{0, edge};
    // Inside the range the extremes lie where k turns.
    for (double turn : sign_changes(k.derivative(), 0, edge))
        radii.push_back(turn);
    // The strict comparisons below keep the first radius on a tie, so a constant k reports radius
    // 0 for both extremes.
    PolynomialRange range{k(0), 0, k(0), 0};
    for (double r : radii) {
        if (k(r) < range.min_value)
            range = {k(r), r, range.max_value, range.max_radius};
        if (k(r) > range.max_value)
            range = {range.min_value, range.min_radius, k(r), r};
    }
    return range;
}

} // namespace lc::engineering
