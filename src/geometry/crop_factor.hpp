// The scale under which the model maps the alignment radius onto itself.
#pragma once

#include "geometry/coefficient_set.hpp"
#include "geometry/radial_model.hpp"

#include <cstdint>

namespace lc {

// Every value the crop-factor iteration reads: the coefficients and the
// values that make the alignment radius.
struct CropFactorInputs {
    CoefficientSet coefficients;
    int32_t frac_bits = 0;
    int32_t axis_x = 0;      // Q(F)
    int32_t axis_y = 0;      // Q(F)
    int32_t alignment = 0;   // Q(F)
    int32_t norm_radius = 0; // Q(F)

    friend constexpr bool operator==(const CropFactorInputs &, const CropFactorInputs &) = default;
};

// The coefficients with the frame and alignment they are judged in.
CropFactorInputs crop_factor_inputs(const CoefficientSet &c, const ModelFrame &frame, int32_t alignment) noexcept;

// The normalised distance kept in place: between the top-edge distance
// (alignment 0) and the left-edge distance (alignment 1.0) of the axis.
int32_t alignment_radius(const CropFactorInputs &inputs) noexcept;

// How the iteration r <- R / k(r) ended.
enum class CropFactorEnd {
    converged,          // |R - r k(r)| fell below 2^-12
    axis_on_edge,       // R is 0: nothing to keep in place, the scale is 1.0
    mapped_radius_zero, // r k(r) became 0: no further step possible
    exhausted,          // 100 replacements of r without converging
};

struct CropFactorIteration {
    int32_t scale;    // Q(F): r / R, whether or not the iteration converged
    int replacements; // how often r was replaced
    CropFactorEnd end;

    bool converges() const { return end == CropFactorEnd::converged || end == CropFactorEnd::axis_on_edge; }
};

// Solves r k(r) = R for the alignment radius `target` (R, in Q(F)) by the
// iteration r <- R / k(r), at most 100 steps.
CropFactorIteration iterate_crop_factor(const CoefficientSet &c, int32_t target, int frac_bits) noexcept;

// The scale of iterate_crop_factor for the alignment radius of `inputs`;
// 1.0 when R is 0 or no table size is recorded. Reads nothing but
// `inputs`.
int32_t uncached_crop_factor(const CropFactorInputs &inputs) noexcept;

// uncached_crop_factor, remembered: the process's last result is kept with
// the inputs it came from and returned while they are all unchanged, so
// every value is the one the iteration would give. Not thread-safe, like
// the exported family that calls it.
int32_t calculate_crop_factor(const CropFactorInputs &inputs) noexcept;

} // namespace lc
