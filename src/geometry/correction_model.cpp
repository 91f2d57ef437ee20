#include "geometry/correction_model.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/corner_fit_factor.hpp"
#include "geometry/corrected_point.hpp"
#include "geometry/crop_factor.hpp"
#include "state/state.hpp"

namespace lc {

CorrectionModel automatic_correction_model() noexcept {
    const CoefficientSet c = automatic_coefficient_set();
    return {c, calculate_crop_factor(c)};
}

CorrectionModel current_correction_model() noexcept {
    return {current_coefficient_set(), q_one(lens_state.math_frac_bits)};
}

CorrectionModel correction_model_for_mode() noexcept {
    return lens_state.mode == automatic_mode ? automatic_correction_model() : current_correction_model();
}

bool correction_model_is_usable() noexcept { return lens_state.norm_radius != 0 && !lens_state.coefficients.empty(); }

void prime_corner_fit_factor() noexcept {
    if (corner_fit_factor < 1.0)
        return;
    int32_t x = 0;
    int32_t y = 0;
    calculate_lens_corrected_point(0, 0, &x, &y);
}

} // namespace lc
