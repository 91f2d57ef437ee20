// The transformation table evaluated the plain way: apply_radial_model for
// every grid point in grid order, nothing hoisted.
#pragma once

#include "geometry/correction_model.hpp"
#include "geometry/table_layout.hpp"

#include <cstdint>
#include <optional>

namespace lc {

struct UnfitPosition {
    int32_t x, y, mapped_x, mapped_y;
};

// Returns the first grid point whose mapped position a word of hw_frac_bits
// 0 .. 15 does not hold (2^(15 - hw) pixels either way), or beyond those
// bits any position but 0. `fit_limit` goes in as the limit before the
// table and comes out as the one after it.
std::optional<UnfitPosition> fill_table_point_by_point(uint16_t *table, const TableLayout &layout,
                                                       const CorrectionModel &model, int hw_frac_bits,
                                                       double &fit_limit);

} // namespace lc
