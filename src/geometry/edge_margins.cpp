/*
 * Maps the four points where the axis lines meet the image edges and measures how far each lands
 * beyond its edge, in whole pixels. Each evaluation starts from the caller's fit limit, so the
 * limit left by one edge does not affect the next.
 */
#include "geometry/edge_margins.hpp"

#include "fixmath/q_format.hpp"

namespace lc {
namespace {

// A top edge mapped above a 1080-row image needs 4 rows more of margin.
constexpr uint32_t cropped_height = 1080;
constexpr int32_t cropped_top_rows = 4;

} // namespace

EdgeMargins calculate_edge_margins(const CorrectionModel &model, uint32_t width, uint32_t height,
                                   double fit_limit) noexcept {
    const int f = model.frame.frac_bits;
    const int32_t ax = q_to_int(model.frame.axis_x, f);
    const int32_t ay = q_to_int(model.frame.axis_y, f);
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    const int32_t top_rows = height == cropped_height ? cropped_top_rows : 0;

    EdgeMargins margins{};
    const int32_t top = apply_radial_model(model, fit_limit, ax, 0).y;
    // A top edge mapped to -10 gives 14 at 1080 rows and 10 at other heights; one mapped to 0 or
    // below the edge gets no extra rows.
    margins.top = top < 0 ? wrapping_sub(top_rows, top) : 0;
    const int32_t bottom = apply_radial_model(model, fit_limit, ax, h).y;
    // With 1080 rows, a bottom edge mapped to 1090 gives 10 and one mapped to 1070 gives -10; a
    // negative position gives 0.
    margins.bottom = bottom < 0 ? 0 : wrapping_sub(bottom, h);
    const int32_t left = apply_radial_model(model, fit_limit, 0, ay).x;
    margins.left = left < 0 ? wrapping_neg(left) : 0;
    const int32_t right = apply_radial_model(model, fit_limit, w, ay).x;
    margins.right = right < 0 ? 0 : wrapping_sub(right, w);
    return margins;
}

} // namespace lc
