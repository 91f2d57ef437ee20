// What the configured mode and coefficients mean to the model, for every
// layer that reads or offers them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lc {

// Modes 0 to 2; in the automatic mode the model uses the automatic
// coefficients, scaled by their crop factor.
inline constexpr uint32_t mode_count = 3;
inline constexpr int32_t automatic_mode = 2;

// The model reads the first four coefficients, C1 to C4.
inline constexpr std::size_t model_coefficient_count = 4;

} // namespace lc
