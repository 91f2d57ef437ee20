// The radial distortion model: a position's offset from the optical axis is
// multiplied by the cubic k(r) = C1 + C2 r + C3 r^2 + C4 r^3 of its
// normalised distance r, limited by the fit limit of the image corner.
//
// The steps are inline so that the transformation table can hoist the
// per-row and per-column ones out of its loops and still compute exactly
// what apply_radial_model computes.
#pragma once

#include "fixmath/fixmath.h"
#include "fixmath/q_format.hpp"
#include "geometry/coefficient_set.hpp"

#include <cstdint>

namespace lc {

// What the model reads from the state besides the coefficients.
struct ModelFrame {
    int frac_bits;
    int32_t axis_x;      // Q(F)
    int32_t axis_y;      // Q(F)
    int32_t norm_radius; // Q(F)
};

ModelFrame current_model_frame();

// k(r), its three sums wrapping.
inline int32_t model_polynomial(const CoefficientSet &c, int32_t r, int f) {
    const int32_t r2 = q_mul(r, r, f);
    const int32_t r3 = q_mul(r, r2, f);
    const int32_t sum = wrapping_add(wrapping_add(c.c1, q_mul(r, c.c2, f)), q_mul(r2, c.c3, f));
    return wrapping_add(sum, q_mul(c.c4, r3, f));
}

// One coordinate's offset from the axis, scaled, and the square of its
// normalised form: all that the model needs of that coordinate.
struct AxisOffset {
    int32_t scaled;
    int32_t normalised_square;
};

inline AxisOffset axis_offset(int32_t pixel, int32_t axis, int32_t scale, const ModelFrame &frame) {
    const int f = frame.frac_bits;
    const int32_t scaled = q_mul(wrapping_sub(q_from_int(pixel, f), axis), scale, f);
    const int32_t normalised = q_div(scaled, frame.norm_radius, f);
    return {scaled, q_mul(normalised, normalised, f)};
}

// The normalised length of the scaled offset.
inline int32_t model_radius(AxisOffset x, AxisOffset y, int f) {
    return fx_sqrtx(wrapping_add(x.normalised_square, y.normalised_square), f);
}

// k(r) made positive: a zero polynomial counts as 1.0 and a negative one by
// its magnitude, so that the fit limit never divides by zero.
inline int32_t positive_polynomial(const CoefficientSet &c, int32_t r, int f) {
    const int32_t k = model_polynomial(c, r, f);
    if (k == 0)
        return q_one(f);
    return k < 0 ? wrapping_neg(k) : k;
}

inline int32_t positive_polynomial_at(const CoefficientSet &c, AxisOffset x, AxisOffset y, int f) {
    return positive_polynomial(c, model_radius(x, y, f), f);
}

// Not the smaller of the two: a k above the limit is scaled by it.
inline int32_t limited_factor(int32_t k, int32_t fit_limit, int f) {
    return k <= fit_limit ? k : q_mul(k, fit_limit, f);
}

// The mapped coordinate in Q(F), before it is floored to whole pixels.
inline int32_t mapped_position(int32_t scaled, int32_t factor, int32_t axis, int f) {
    return wrapping_add(q_mul(scaled, factor, f), axis);
}

// Whole pixels, floored.
inline int32_t mapped_pixel(int32_t scaled, int32_t factor, int32_t axis, int f) {
    return mapped_position(scaled, factor, axis, f) >> f;
}

// The fit limit set by the polynomial k at pixel (0, 0); records it in
// corner_fit_factor.
int32_t corner_fit_limit(int32_t k, int f);

// The fit limit for every other pixel: corner_fit_factor in Q(F).
int32_t current_fit_limit(int f);

struct ModelPosition {
    int32_t x; // Q(F)
    int32_t y; // Q(F)
};

// Pixel (x, y) mapped through the model, unfloored. At pixel (0, 0) it
// replaces corner_fit_factor.
ModelPosition model_position(const CoefficientSet &c, int32_t scale, int32_t x, int32_t y) noexcept;

// Maps pixel (x, y) through the model with the given coefficients and
// scale, in whole pixels, floored. At pixel (0, 0) it replaces
// corner_fit_factor.
void apply_radial_model(const CoefficientSet &c, int32_t scale, int32_t x, int32_t y, int32_t *out_x,
                        int32_t *out_y) noexcept;

} // namespace lc
