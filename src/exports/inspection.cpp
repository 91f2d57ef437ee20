/*
 * Builds parameter values for tools and runs the geometry on them. The state is copied by
 * snapshot() or the size-taking camera_state(); the copy can then be altered, paired with a fit
 * limit and passed on to the table, grid or crop-factor functions. The limit a table leaves stays
 * in its outcome and is not written back to corner_fit_factor, so repeated calls with one
 * CameraState start from the same limit.
 */
#include "exports/inspection.hpp"

#include "exports/camera_parameters.hpp"
#include "state/corner_fit_factor.hpp"

namespace lc::inspection {

Snapshot snapshot() noexcept { return {camera_geometry_parameters(), corner_fit_factor}; }

CameraState camera_state(const GeometryParameters &p, CameraMoment moment) noexcept {
    // The limit is worked out from p, so changing a CameraState's parameters afterwards leaves it
    // holding the old one.
    return {p, moment == CameraMoment::after_first_table ? fit_limit_after_table(p) : 1.0};
}

CameraState camera_state(uint32_t width, uint32_t height, CameraMoment moment) noexcept {
    return camera_state(with_table_size(camera_geometry_parameters(), width, height), moment);
}

GeometryParameters with_coefficients(GeometryParameters p, const CoefficientSet &c) noexcept {
    (p.mode == automatic_mode ? p.automatic : p.current) = c;
    // Without this, correction_model_is_usable() would reject a candidate set whenever the state
    // had no coefficients loaded.
    p.has_coefficients = true;
    return p;
}

Table table(const CameraState &cam) {
    const GeometryParameters &p = cam.parameters;
    Table t{table_layout_of(p), {}, {}, std::nullopt};
    t.words.assign(t.layout.byte_size() / sizeof(uint16_t), 0);
    int32_t margins[4] = {};
    t.outcome = calculate_transformation_table_value(p, cam.fit_limit, t.words.data(), &margins[0], &margins[1],
                                                     &margins[2], &margins[3]);
    // The search evaluates the model again, so it runs only once a word is known to have wrapped.
    if (t.outcome.status == TableStatus::words_wrap)
        t.first_unfit = first_unfit_grid_point(t.layout, t.outcome.model, table_word_range(p.hw_frac_bits));
    return t;
}

std::vector<MappedGridPoint> grid_positions(const GeometryParameters &p) {
    return mapped_grid_points(table_layout_of(p), correction_model_for_mode(p));
}

CropFactorIteration crop_factor_iteration(const GeometryParameters &p, const CoefficientSet &c) noexcept {
    const CropFactorInputs inputs = crop_factor_inputs(c, p.frame, p.alignment);
    return iterate_crop_factor(c, alignment_radius(inputs), p.frame.frac_bits);
}

} // namespace lc::inspection
