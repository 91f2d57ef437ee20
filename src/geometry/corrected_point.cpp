/*
 * Mirrors the model's mapped position about the pixel itself and hands back the fit limit the
 * evaluation left, after checking that the model can be evaluated.
 */
#include "geometry/corrected_point.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/radial_model.hpp"

namespace lc {
namespace {

// Pixel 100 mapped to 104 gives 200 - 104 = 96.
int32_t reflected(int32_t position, int32_t mapped) { return wrapping_sub(wrapping_add(position, position), mapped); }

} // namespace

CorrectedPoint calculate_lens_corrected_point(const GeometryParameters &p, double fit_limit, int32_t x,
                                              int32_t y) noexcept {
    if (!correction_model_is_usable(p))
        return {x, y, fit_limit};
    const MappedPixel mapped = apply_radial_model(correction_model_for_mode(p), fit_limit, x, y);
    return {reflected(x, mapped.x), reflected(y, mapped.y), mapped.fit_limit};
}

CorrectedPoint corrected_point_for_caller(const GeometryParameters &p, double fit_limit, int32_t x,
                                          int32_t y) noexcept {
    // This check comes first because a wrapped norm_radius can still be nonzero and so pass
    // correction_model_is_usable.
    if (!table_size_has_q_form(p.table_width, p.table_height, p.frame.frac_bits))
        return {x, y, fit_limit};
    return calculate_lens_corrected_point(p, fit_limit, x, y);
}

} // namespace lc
