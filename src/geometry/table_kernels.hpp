// The kernels that fill a row of the transformation table with the folded
// arithmetic, one per instruction set; each gives the same words.
#pragma once

#include "geometry/folded_table.hpp"
#include "geometry/table_layout.hpp"

#include <algorithm>
#include <cstdint>

namespace lc {

// Each returns the kernel for the coefficient shape: with or without the
// C2 and the C4 term.
FoldedRowKernel scalar_row_kernel(bool with_c2, bool with_c4);

#if defined(__x86_64__)
// Callable only where the processor has the instruction set.
FoldedRowKernel sse42_row_kernel(bool with_c2, bool with_c4);
FoldedRowKernel avx2_row_kernel(bool with_c2, bool with_c4);
#endif

#if defined(__aarch64__)
FoldedRowKernel neon_row_kernel(bool with_c2, bool with_c4);
#endif

// Points per run of the three passes: enough to keep the processor busy,
// few enough to stay in the first-level cache.
inline constexpr uint32_t pass_length = 128;

// A row in runs, each through the three passes of `Passes` (static
// `roots`, `factors<with_c2, with_c4>` and `words` with the signatures of
// folded_roots, folded_factors and folded_words).
template <typename Passes, bool with_c2, bool with_c4>
bool fill_row_in_passes(uint16_t *cells, const TableRow &row, const FoldedTable &t) {
    alignas(32) int32_t values[pass_length];
    uint32_t seen = 0;
    for (uint32_t start = 0; start < row.count; start += pass_length) {
        const uint32_t n = std::min(pass_length, row.count - start);
        Passes::roots(row.square_x + start, row.square_y, n, values, t);
        Passes::template factors<with_c2, with_c4>(values, n, t);
        seen |= Passes::words(cells + start * words_per_cell, row.scaled_x + start, row.scaled_y, values, n, t);
    }
    return folded_positions_fit(seen, t);
}

// The kernel of `Passes` for the coefficient shape.
template <typename Passes> FoldedRowKernel kernel_for_shape(bool with_c2, bool with_c4) {
    static constexpr FoldedRowKernel shapes[2][2] = {
        {fill_row_in_passes<Passes, false, false>, fill_row_in_passes<Passes, false, true>},
        {fill_row_in_passes<Passes, true, false>, fill_row_in_passes<Passes, true, true>},
    };
    return shapes[with_c2][with_c4];
}

} // namespace lc
