#include "geometry/edge_margins.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/radial_model.hpp"
#include "state/state.hpp"

namespace lc {
namespace {

// A top edge mapped above a 1080-row image needs 4 rows more of margin.
constexpr uint32_t cropped_height = 1080;
constexpr int32_t cropped_top_rows = 4;

struct MappedPoint {
    int32_t x;
    int32_t y;
};

MappedPoint map_point(const CorrectionModel &model, int32_t x, int32_t y) {
    MappedPoint mapped{};
    apply_radial_model(model.coefficients, model.scale, x, y, &mapped.x, &mapped.y);
    return mapped;
}

} // namespace

EdgeMargins calculate_edge_margins(const CorrectionModel &model) noexcept {
    const int f = lens_state.math_frac_bits;
    const int32_t ax = q_to_int(lens_state.optical_axis_x, f);
    const int32_t ay = q_to_int(lens_state.optical_axis_y, f);
    const auto width = static_cast<int32_t>(lens_state.table_width);
    const auto height = static_cast<int32_t>(lens_state.table_height);
    const int32_t top_rows = lens_state.table_height == cropped_height ? cropped_top_rows : 0;

    EdgeMargins margins{};
    const int32_t top = map_point(model, ax, 0).y;
    margins.top = top < 0 ? wrapping_sub(top_rows, top) : 0;
    const int32_t bottom = map_point(model, ax, height).y;
    margins.bottom = bottom < 0 ? 0 : wrapping_sub(bottom, height);
    const int32_t left = map_point(model, 0, ay).x;
    margins.left = left < 0 ? wrapping_neg(left) : 0;
    const int32_t right = map_point(model, width, ay).x;
    margins.right = right < 0 ? 0 : wrapping_sub(right, width);
    return margins;
}

} // namespace lc
