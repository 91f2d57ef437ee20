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

// Where the model is centred and its unit of distance, in the fixed point
// of F fractional bits.
struct ModelFrame {
    int frac_bits = 0;
    int32_t axis_x = 0;      // Q(F)
    int32_t axis_y = 0;      // Q(F)
    int32_t norm_radius = 0; // Q(F)

    friend constexpr bool operator==(const ModelFrame &, const ModelFrame &) = default;
};

// Everything one evaluation of the model reads besides the fit limit: the
// coefficient set, the scale and the frame.
struct CorrectionModel {
    CoefficientSet coefficients;
    int32_t scale = 0; // Q(F)
    ModelFrame frame;

    friend constexpr bool operator==(const CorrectionModel &, const CorrectionModel &) = default;
};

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

// The fit limit is carried as the double that a camera process keeps
// between calls (corner_fit_factor): 1.0 before any evaluation of pixel
// (0, 0), the reciprocal of the polynomial there after one. Every function
// below takes it as an argument and returns the one it leaves, so that the
// caller decides where it lives.

// The limit that the polynomial k at pixel (0, 0) sets: 1 / k in Q(F).
inline int32_t corner_fit_limit(int32_t k, int f) { return q_div(q_one(f), k, f); }

// A kept limit in Q(F), for the pixels other than (0, 0).
inline int32_t fit_limit_in_q(double fit_limit, int f) { return q_from_double(fit_limit, f); }

// The limit an evaluation of pixel (0, 0) leaves for `model`.
double corner_fit_factor_of(const CorrectionModel &model) noexcept;

struct ModelPosition {
    int32_t x; // Q(F)
    int32_t y; // Q(F)
};

// Pixel (x, y) mapped through the model, unfloored, limited by `fit_limit`
// (by the corner's own limit at pixel (0, 0)).
ModelPosition model_position(const CorrectionModel &model, double fit_limit, int32_t x, int32_t y) noexcept;

// A pixel mapped through the model, and the fit limit after it.
struct MappedPixel {
    int32_t x; // whole pixels, floored
    int32_t y;
    double fit_limit; // `fit_limit` as given, or the corner's at pixel (0, 0)
};

// Maps pixel (x, y) through the model in whole pixels, floored.
MappedPixel apply_radial_model(const CorrectionModel &model, double fit_limit, int32_t x, int32_t y) noexcept;

} // namespace lc
