// The corrected position of one pixel: the position moved by the model's
// displacement there, in the opposite direction (2p - m(p)).
#pragma once

#include "geometry/correction_model.hpp"

#include <cstdint>

namespace lc {

struct CorrectedPoint {
    int32_t x; // whole pixels
    int32_t y;
    double fit_limit; // the limit after the evaluation
};

// The corrected point of pixel (x, y) with the model `p`'s mode selects,
// limited by `fit_limit`. Where the model cannot be evaluated
// (correction_model_is_usable) the position comes back as it is, and the
// limit unchanged. Also what the table and the field of view evaluate at
// pixel (0, 0) for the limit.
CorrectedPoint calculate_lens_corrected_point(const GeometryParameters &p, double fit_limit, int32_t x,
                                              int32_t y) noexcept;

// The answer a caller gets for pixel (x, y): calculate_lens_corrected_point,
// except that a table size without a Q(F) form (table_size_has_q_form),
// whose unit of distance has wrapped, gives the position as it is and
// leaves the limit unchanged.
CorrectedPoint corrected_point_for_caller(const GeometryParameters &p, double fit_limit, int32_t x, int32_t y) noexcept;

} // namespace lc
