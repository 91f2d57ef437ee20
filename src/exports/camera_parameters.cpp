#include "exports/camera_parameters.hpp"

#include "state/state.hpp"

#include <algorithm>
#include <array>

namespace lc {
namespace {

CoefficientSet stored_coefficient_set(const LensCorrectionState &state, int32_t CoefficientEntry::*field) {
    std::array<int32_t, 4> terms{};
    // Entries at or past the declared count may hold values of an earlier,
    // larger configuration; they are not part of this one.
    const std::size_t declared = std::min<std::size_t>(state.coefficient_count, state.coefficients.size());
    for (std::size_t i = 0; i < std::min(declared, terms.size()); ++i)
        terms[i] = state.coefficients[i].*field;
    return {terms[0], terms[1], terms[2], terms[3]};
}

} // namespace

GeometryParameters camera_geometry_parameters() noexcept {
    const LensCorrectionState &s = lens_state;
    GeometryParameters p;
    p.frame = {s.math_frac_bits, s.optical_axis_x, s.optical_axis_y, s.norm_radius};
    p.alignment = s.alignment;
    p.hw_frac_bits = s.hw_frac_bits;
    p.table_width = s.table_width;
    p.table_height = s.table_height;
    p.mode = s.mode;
    p.current = stored_coefficient_set(s, &CoefficientEntry::value);
    p.automatic = stored_coefficient_set(s, &CoefficientEntry::auto_value);
    p.has_coefficients = !s.coefficients.empty();
    return p;
}

} // namespace lc
