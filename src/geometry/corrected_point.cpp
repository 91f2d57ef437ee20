#include "geometry/corrected_point.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/radial_model.hpp"
#include "lens_correction.h"
#include "platform/log.hpp"

namespace lc {
namespace {

int32_t reflected(int32_t position, int32_t mapped) { return wrapping_sub(wrapping_add(position, position), mapped); }

} // namespace

void calculate_lens_corrected_point(int32_t x, int32_t y, int32_t *out_x, int32_t *out_y) noexcept {
    if (!correction_model_is_usable()) {
        *out_x = x;
        *out_y = y;
        return;
    }
    const CorrectionModel model = correction_model_for_mode();
    apply_radial_model(model.coefficients, model.scale, x, y, out_x, out_y);
    *out_x = reflected(x, *out_x);
    *out_y = reflected(y, *out_y);
}

} // namespace lc

extern "C" void lens_correction_calculate_lens_corrected_point_i(int32_t x, int32_t y, int32_t *out_x, int32_t *out_y) {
    if (!out_x || !out_y) {
        lc::log_message(LOG_ERR, "%s: Received Null-pointer as input values",
                        "lens_correction_calculate_lens_corrected_point_i");
        return;
    }
    lc::calculate_lens_corrected_point(x, y, out_x, out_y);
}
