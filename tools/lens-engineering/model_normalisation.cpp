#include "lens-engineering/model_normalisation.hpp"

#include "lens-engineering/fold_over.hpp"

namespace lc::engineering {
namespace {

// z times the largest k out to z times the corner radius: it grows with z
// wherever that largest k is above 0, so bisection finds where it is 1.
double largest_factor(ModelGeometry geometry, double z) {
    geometry.coefficients = zoomed_coefficients(geometry.coefficients, z);
    return polynomial_range(geometry).max_value;
}

} // namespace

std::array<double, 4> zoomed_coefficients(const std::array<double, 4> &c, double z) {
    std::array<double, 4> zoomed = c;
    double power = 1;
    for (double &term : zoomed)
        term *= (power *= z);
    return zoomed;
}

std::optional<double> normalising_zoom(const ModelGeometry &geometry) {
    if (!(largest_factor(geometry, 1) > 0))
        return std::nullopt;
    double low = 1, high = 1;
    while (largest_factor(geometry, low) > 1 && low > 1e-6)
        low /= 2;
    while (largest_factor(geometry, high) < 1 && high < 1e6)
        high *= 2;
    if (largest_factor(geometry, low) > 1 || largest_factor(geometry, high) < 1)
        return std::nullopt;
    for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
        const double middle = (low + high) / 2;
        (largest_factor(geometry, middle) > 1 ? high : low) = middle;
    }
    // The lower end: its k stays at or below 1, never just above.
    return low;
}

} // namespace lc::engineering
