#include "geometry/table_kernels.hpp"

namespace lc {
namespace {

template <bool with_c2, bool with_c4> struct ScalarRow {
    static void fill(uint16_t *cells, const TableRow &row, const FoldedTable &t) {
        for (uint32_t i = 0; i < row.count; ++i)
            folded_cell<with_c2, with_c4>(cells + i * words_per_cell, row, i, t);
    }
};

} // namespace

FoldedRowKernel scalar_row_kernel(bool with_c2, bool with_c4) { return kernel_for_shape<ScalarRow>(with_c2, with_c4); }

} // namespace lc
