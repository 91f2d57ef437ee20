// The scale under which the model maps the alignment radius onto itself.
#pragma once

#include "geometry/coefficient_set.hpp"

#include <cstdint>

namespace lc {

// Every value the crop-factor iteration reads: the coefficients and the
// state values that make the alignment radius.
struct CropFactorInputs {
    CoefficientSet coefficients;
    int32_t frac_bits = 0;
    int32_t axis_x = 0;      // Q(F)
    int32_t axis_y = 0;      // Q(F)
    int32_t alignment = 0;   // Q(F)
    int32_t norm_radius = 0; // Q(F)

    friend constexpr bool operator==(const CropFactorInputs &, const CropFactorInputs &) = default;
};

// The coefficients with the state's current values.
CropFactorInputs crop_factor_inputs(const CoefficientSet &c) noexcept;

// The normalised distance kept in place: between the top-edge distance
// (alignment 0) and the left-edge distance (alignment 1.0) of the axis.
int32_t alignment_radius(const CropFactorInputs &inputs) noexcept;
int32_t alignment_radius() noexcept;

// Solves r k(r) = R by the iteration r <- R / k(r), at most 100 steps, and
// returns r / R. 1.0 when R is 0 or no table size is recorded. Reads
// nothing but `inputs`.
int32_t uncached_crop_factor(const CropFactorInputs &inputs) noexcept;

// uncached_crop_factor with the state's values. The last result of each
// thread is kept with the inputs it came from and returned while they are
// all unchanged, so every value is the one the iteration would give.
int32_t calculate_crop_factor(const CoefficientSet &c) noexcept;

} // namespace lc
