// What the configured mode and coefficients mean to the model, for every
// layer that reads or offers them.
#pragma once

#include "fixmath/q_format.hpp"

#include <cstddef>
#include <cstdint>

namespace lc {

// Modes 0 to 2; in the automatic mode the model uses the automatic
// coefficients, scaled by their crop factor.
inline constexpr uint32_t mode_count = 3;
inline constexpr int32_t automatic_mode = 2;

// The model reads the first four coefficients, C1 to C4.
inline constexpr std::size_t model_coefficient_count = 4;

// The model's unit radius for a table size, as lens_correction_init_table
// records it: half the smaller side (unsigned comparison), q_div of the two
// in Q(F).
inline int32_t norm_radius_for(uint32_t width, uint32_t height, int frac_bits) noexcept {
    const uint32_t smaller_side = height < width ? height : width;
    return q_div(q_from_int(static_cast<int32_t>(smaller_side), frac_bits), q_from_int(2, frac_bits), frac_bits);
}

} // namespace lc
