// The library's crop-factor iteration r <- R / k(r), step for step and
// bit for bit in the same fixed point, but telling how it ended: the
// library returns the last r whether it converged or gave up.
#pragma once

#include "geometry/coefficient_set.hpp"

#include <cstdint>

namespace lc::engineering {

enum class CropFactorEnd {
    converged,           // |R - r k(r)| fell below 2^-12
    axis_on_edge,        // R is 0: nothing to keep in place, the scale is 1.0
    mapped_radius_zero,  // r k(r) became 0: no further step possible
    exhausted,           // 100 replacements of r without converging
};

struct CropFactorIteration {
    int32_t scale;    // Q(F), what the library returns
    int replacements; // how often r was replaced
    CropFactorEnd end;

    bool converges() const { return end == CropFactorEnd::converged || end == CropFactorEnd::axis_on_edge; }
};

// `target` is the alignment radius R in Q(F).
CropFactorIteration iterate_crop_factor(const CoefficientSet &c, int32_t target, int frac_bits);

const char *describe(CropFactorEnd end);

} // namespace lc::engineering
