/*
 * Lets C callers read and change the alignment strength and the mode held in the shared
 * `lens_state`. The setters run inside `c_boundary`, refuse to work before initialisation, and
 * change the state first and write the configuration file last, returning the result of that
 * write. The getters read the state directly, with no initialisation check.
 */
#include "boundary/argument_check.hpp"
#include "boundary/c_boundary.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/model_parameters.hpp"
#include "parameters/acceptance.hpp"
#include "platform/log.hpp"
#include "state/configuration.hpp"
#include "state/initialisation_check.hpp"
#include "state/state.hpp"

#include <algorithm>
#include <cmath>

namespace lc {

bool use_mode(uint32_t mode) noexcept {
    // The comparison is unsigned: a C caller's -1 arrives as 4294967295 and is refused here,
    // before the cast to int32_t.
    if (mode >= mode_count)
        return false;
    lens_state.mode = static_cast<int32_t>(mode);
    return true;
}

} // namespace lc

using lc::lens_state;

extern "C" int lens_correction_get_alignment_support(uint32_t *support) {
    LC_RETURN_IF_NULL(support, -1);
    *support = static_cast<uint32_t>(lens_state.alignment_support);
    return 0;
}

extern "C" int lens_correction_set_alignment(double alignment) {
    return lc::c_boundary("lens_correction_set_alignment", -1, [=] {
        if (!lc::initialised_for("lens_correction_set_alignment"))
            return -1;
        // Tested before the value, so an unsupported camera gives -2 even for NaN; only exactly 1
        // counts as support.
        if (lens_state.alignment_support != 1) {
            lc::log_message(LOG_ERR, "lens_correction_set_alignment: alignment is not supported on this camera");
            return -2;
        }
        // Clamping cannot place NaN.
        if (std::isnan(alignment)) {
            lc::log_message(LOG_ERR, "lens_correction_set_alignment: NaN is no alignment (0 to 1)");
            return -1;
        }
        // Out-of-range input is limited, not refused: 1.5 is stored as 1.0 and -0.2 as 0. The
        // getter must convert back with the same `math_frac_bits`.
        lens_state.alignment = lc::q_from_double(std::clamp(alignment, 0.0, 1.0), lens_state.math_frac_bits);
        return lc::write_configuration_file();
    });
}

extern "C" int lens_correction_get_alignment(double *alignment) {
    LC_RETURN_IF_NULL(alignment, -1);
    *alignment = lc::q_to_double(lens_state.alignment, lens_state.math_frac_bits);
    return 0;
}

extern "C" int32_t lens_correction_get_mode(void) { return lens_state.mode; }

extern "C" int lens_correction_set_mode(uint32_t mode) {
    return lc::c_boundary("lens_correction_set_mode", -1, [=] {
        if (!lc::initialised_for("lens_correction_set_mode"))
            return -1;
        // A refused mode returns before the write, leaving state and file untouched.
        if (!lc::use_mode(mode)) {
            lc::log_message(LOG_ERR, "lens_correction_set_mode: mode %u is not 0, 1 or 2", mode);
            return -1;
        }
        return lc::write_configuration_file();
    });
}

extern "C" int32_t lens_correction_should_disable_stabilization(void) { return lens_state.disable_image_stabilization; }
