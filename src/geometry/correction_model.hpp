// Which coefficients and scale the library's own parameters select: the
// automatic set with its crop factor in mode 2, the current set unscaled in
// every other mode.
#pragma once

#include "geometry/coefficient_set.hpp"
#include "state/model_parameters.hpp"

#include <cstdint>

namespace lc {

struct CorrectionModel {
    CoefficientSet coefficients;
    int32_t scale; // Q(F)
};

CorrectionModel automatic_correction_model() noexcept;
CorrectionModel current_correction_model() noexcept;
CorrectionModel correction_model_for_mode() noexcept;

// Whether the model can be evaluated at all: a table size is recorded (the
// normalised radius divides) and a configuration is loaded.
bool correction_model_is_usable() noexcept;

// Puts the fit limit of the automatic set in place before it is used:
// evaluates the corrected point of pixel (0, 0) unless corner_fit_factor
// already holds a limit below 1.0.
void prime_corner_fit_factor() noexcept;

} // namespace lc
