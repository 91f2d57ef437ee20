// Rows of the transformation table computed step by step, exactly as the
// model states each operation: the path for every format, and the one that
// the folded kernels must match.
#pragma once

#include "geometry/coefficient_set.hpp"
#include "geometry/folded_table.hpp"
#include "geometry/radial_model.hpp"
#include "geometry/table_layout.hpp"

#include <cstdint>
#include <vector>

namespace lc {

class StepwiseTableRows {
  public:
    // Throws std::bad_alloc when a row's scratch values do not fit in memory.
    StepwiseTableRows(const CoefficientSet &c, const ModelFrame &frame, int hw_frac_bits, int32_t fit_limit,
                      uint32_t columns);

    // Fills the `row.count` cells from `cells` on; false when a mapped
    // position of the row does not fit its word.
    bool fill(uint16_t *cells, const TableRow &row);

    // Turns one row's radii, in place, into the limited correction factors.
    using LimitedFactorsPass = void (*)(int32_t *values, uint32_t count, const CoefficientSet &c, int32_t fit_limit,
                                        int f);

  private:
    CoefficientSet coefficients_;
    ModelFrame frame_;
    WordFormat format_;
    WordRange range_;
    int32_t fit_limit_;
    LimitedFactorsPass limited_factors_;
    std::vector<int32_t> factors_;
};

} // namespace lc
