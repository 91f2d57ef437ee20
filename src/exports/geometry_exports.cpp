// The exported geometry: each function takes the explicit value from the
// process-wide state, runs the geometry on it with the process's fit
// limit, and keeps the limit the geometry leaves.
#include "exports/camera_parameters.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/corrected_fov.hpp"
#include "geometry/corrected_point.hpp"
#include "geometry/transformation_table.hpp"
#include "lens_correction.h"
#include "platform/log.hpp"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <cstdint>
#include <new>
#include <optional>

namespace lc {
namespace {

constexpr const char *table_step = "calculate_transformation_table_value";

void refuse_optical_axis(const GeometryParameters &p) {
    const int f = p.frame.frac_bits;
    log_message(LOG_ERR, "%s: optical axis (%f, %f) length %f", table_step, q_to_double(p.frame.axis_x, f),
                q_to_double(p.frame.axis_y, f), q_to_double(p.frame.norm_radius, f));
}

// The parameters of the last table whose words wrapped and were reported,
// until a table fits: a pipeline computes the same table at every frame,
// and one warning per configuration or size says all there is. Unguarded,
// like the fit limit beside it: the family's callers serialise their calls.
std::optional<GeometryParameters> reported_wrap;

bool wrap_is_reported(const GeometryParameters &p) {
    const bool reported = reported_wrap == p;
    if (!reported)
        reported_wrap = p;
    return reported;
}

void forget_reported_wrap() { reported_wrap.reset(); }

// Names the first grid point whose position the table's word does not
// hold. Finding it takes one model call per grid point, which is why it
// runs once per configuration.
void report_wrapped_words(const GeometryParameters &p, const CorrectionModel &model) {
    if (wrap_is_reported(p))
        return;
    const int hw = p.hw_frac_bits;
    const WordRange range = table_word_range(hw);
    std::optional<MappedGridPoint> unfit;
    try {
        unfit = first_unfit_grid_point(table_layout_of(p), model, range);
    } catch (const std::bad_alloc &) {
    }
    if (!unfit) {
        log_message(LOG_WARNING,
                    "%s: a mapped position lies outside the positions a 16-bit table word holds with HWFracBits %d "
                    "(%d .. %d pixels): its words wrap",
                    table_step, hw, range.lowest, range.highest);
        return;
    }
    log_message(LOG_WARNING,
                "%s: grid point (%d, %d) is mapped to (%d, %d), outside the positions a 16-bit table word holds "
                "with HWFracBits %d (%d .. %d pixels): its words wrap",
                table_step, unfit->x, unfit->y, unfit->mapped_x, unfit->mapped_y, hw, range.lowest, range.highest);
}

// The grid runs to the first multiple of 32 at or past each edge; grid
// coordinates beyond what Q(F) holds are mapped wrapped.
void warn_if_grid_overflows(uint32_t width, uint32_t height, int f) {
    if (table_grid_has_q_form(width, height, f))
        return;
    log_message(LOG_WARNING,
                "lens_correction_init_table: a %ux%u table does not fit in fixed point with MathFracBits %d: "
                "positions beyond %d pixels wrap",
                width, height, f, INT32_MAX >> f);
}

// The load whose unset automatic coefficients were last reported.
uint64_t reported_unset_automatic = 0;

// In a camera process the automatic coefficients come from its lens
// control; until they are set they are all 0, which the model takes as
// 1.0, so mode 2 silently computes no correction at all. Said once per
// load, at the first computation that meets it.
void warn_if_automatic_unset(const char *function, const GeometryParameters &p) {
    if (p.mode != automatic_mode || !p.has_coefficients || lens_state.automatic_coefficients_set)
        return;
    const uint64_t load = lens_state.load_number;
    if (reported_unset_automatic == load)
        return;
    reported_unset_automatic = load;
    log_message(LOG_WARNING,
                "%s: mode 2 computes with the automatic coefficients, which nothing has set in this process: all 0, "
                "which the model takes as 1.0, so nothing is corrected (the lens control sets them with "
                "lens_correction_set_auto_coefficients)",
                function);
}

} // namespace
} // namespace lc

extern "C" void lens_correction_calculate_lens_corrected_point_i(int32_t x, int32_t y, int32_t *out_x, int32_t *out_y) {
    using namespace lc;
    if (!out_x || !out_y) {
        log_message(LOG_ERR, "%s: Received Null-pointer as input values",
                    "lens_correction_calculate_lens_corrected_point_i");
        return;
    }
    const GeometryParameters p = camera_geometry_parameters();
    warn_if_automatic_unset(__func__, p);
    const CorrectedPoint point = corrected_point_for_caller(p, corner_fit_factor, x, y);
    corner_fit_factor = point.fit_limit;
    *out_x = point.x;
    *out_y = point.y;
}

extern "C" int32_t lens_correction_init_table(uint32_t width, uint32_t height) {
    using namespace lc;
    const int f = lens_state.math_frac_bits;
    lens_state.table_width = width;
    lens_state.table_height = height;
    lens_state.norm_radius = norm_radius_for(width, height, f);
    warn_if_grid_overflows(width, height, f);
    return 0;
}

extern "C" int32_t lens_correction_calculate_transformation_table(uint16_t *table, int32_t *top_margin,
                                                                  int32_t *bottom_margin, int32_t *left_margin,
                                                                  int32_t *right_margin) {
    using namespace lc;
    const GeometryParameters p = camera_geometry_parameters();
    warn_if_automatic_unset(__func__, p);
    const TableOutcome outcome = calculate_transformation_table_value(p, corner_fit_factor, table, top_margin,
                                                                      bottom_margin, left_margin, right_margin);
    corner_fit_factor = outcome.fit_limit;
    switch (outcome.status) {
    case TableStatus::filled:
        forget_reported_wrap();
        break;
    case TableStatus::words_wrap:
        report_wrapped_words(p, outcome.model);
        break;
    case TableStatus::null_output:
        log_message(LOG_ERR, "%s: Received Null-pointer as input values", table_step);
        break;
    case TableStatus::axis_refused:
        refuse_optical_axis(p);
        break;
    case TableStatus::no_memory:
        log_message(LOG_ERR, "%s: out of memory", table_step);
        break;
    }
    return outcome.result();
}

extern "C" void lens_correction_calculate_lens_corrected_fov(double hfov, double vfov, double *out_hfov,
                                                             double *out_vfov) {
    using namespace lc;
    if (!out_hfov || !out_vfov) {
        log_message(LOG_ERR, "%s: Received Null-pointer as input values",
                    "lens_correction_calculate_lens_corrected_fov");
        return;
    }
    const GeometryParameters p = camera_geometry_parameters();
    warn_if_automatic_unset(__func__, p);
    const CorrectedFov fov = calculate_lens_corrected_fov(p, corner_fit_factor, hfov, vfov);
    if (!fov.mode_implemented)
        log_message(LOG_ERR, "%s: Not implemented for mode %d", "calculate_lens_corrected_fov", p.mode);
    corner_fit_factor = fov.fit_limit;
    *out_hfov = fov.hfov;
    *out_vfov = fov.vfov;
}

extern "C" double lens_correction_calculate_crop_factor(double c1, double c2, double c3, double c4) {
    return lc::crop_factor_of_doubles(lc::camera_geometry_parameters(), c1, c2, c3, c4);
}

extern "C" int32_t lens_correction_get_hw_frac_bits(void) { return lc::lens_state.hw_frac_bits; }
