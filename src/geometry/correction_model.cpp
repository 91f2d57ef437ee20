/*
 * Turns a GeometryParameters value into the model the geometry evaluates: four coefficients, a
 * scale and the frame. The scale is the crop factor in automatic mode and 1.0 in Q(F) otherwise.
 * The size checks tell whether pixel distances fit the fixed-point form, and the remaining
 * functions resize the parameters or work out the fit limit.
 */
#include "geometry/correction_model.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/corrected_point.hpp"
#include "geometry/crop_factor.hpp"
#include "geometry/table_layout.hpp"

namespace lc {

bool table_size_has_q_form(uint32_t width, uint32_t height, int frac_bits) noexcept {
    // The larger side decides. With F = 20 the limit is INT32_MAX >> 20 = 2047, so 2047 pixels
    // pass and 2048 do not.
    return q_holds_int(int64_t{width > height ? width : height}, frac_bits);
}

bool table_grid_has_q_form(uint32_t width, uint32_t height, int frac_bits) noexcept {
    // Stricter than the size check, since the grid can run past the edge: at F = 20 a width of
    // 2040 fits, but its last grid column at 2048 does not.
    const uint64_t extent =
        uint64_t{grid_spacing} * (lens_correction_table_columns(width > height ? width : height) - 1u);
    return q_holds_int(static_cast<int64_t>(extent), frac_bits);
}

GeometryParameters with_table_size(GeometryParameters p, uint32_t width, uint32_t height) noexcept {
    p.table_width = width;
    p.table_height = height;
    // norm_radius is derived from the size, so the two must change together.
    p.frame.norm_radius = norm_radius_for(width, height, p.frame.frac_bits);
    return p;
}

int32_t crop_factor_of(const GeometryParameters &p, const CoefficientSet &c) noexcept {
    return calculate_crop_factor(crop_factor_inputs(c, p.frame, p.alignment));
}

double crop_factor_of_doubles(const GeometryParameters &p, double c1, double c2, double c3, double c4) noexcept {
    const int f = p.frame.frac_bits;
    if (!table_size_has_q_form(p.table_width, p.table_height, f))
        return 1.0;
    const CoefficientSet c{q_from_float(c1, f), q_from_float(c2, f), q_from_float(c3, f), q_from_float(c4, f)};
    return static_cast<double>(q_to_float(crop_factor_of(p, c), f));
}

CorrectionModel automatic_correction_model(const GeometryParameters &p) noexcept {
    return {p.automatic, crop_factor_of(p, p.automatic), p.frame};
}

CorrectionModel current_correction_model(const GeometryParameters &p) noexcept {
    return {p.current, q_one(p.frame.frac_bits), p.frame};
}

CorrectionModel correction_model_for_mode(const GeometryParameters &p) noexcept {
    return p.mode == automatic_mode ? automatic_correction_model(p) : current_correction_model(p);
}

CorrectionModel correction_model_with(const GeometryParameters &p, const CoefficientSet &c) noexcept {
    // The scale is computed from c, not from the set stored in p, so that it matches the
    // coefficients it is returned with.
    const int32_t scale = p.mode == automatic_mode ? crop_factor_of(p, c) : q_one(p.frame.frac_bits);
    return {c, scale, p.frame};
}

bool correction_model_is_usable(const GeometryParameters &p) noexcept {
    return p.frame.norm_radius != 0 && p.has_coefficients;
}

double primed_fit_limit(const GeometryParameters &p, double fit_limit) noexcept {
    // Only a limit still at 1.0 or above is put through the evaluation of pixel (0, 0); a lower
    // one is kept as it is.
    if (fit_limit < 1.0)
        return fit_limit;
    return calculate_lens_corrected_point(p, fit_limit, 0, 0).fit_limit;
}

} // namespace lc
