// The kernels that fill a row of the transformation table with the folded
// arithmetic, one per instruction set; each gives the same words.
#pragma once

#include "geometry/folded_table.hpp"
#include "geometry/table_layout.hpp"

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

// Picks the instantiation of `kernel` for the shape, from a table indexed
// by [with_c2][with_c4].
template <template <bool, bool> class Kernel> FoldedRowKernel kernel_for_shape(bool with_c2, bool with_c4) {
    static constexpr FoldedRowKernel shapes[2][2] = {
        {Kernel<false, false>::fill, Kernel<false, true>::fill},
        {Kernel<true, false>::fill, Kernel<true, true>::fill},
    };
    return shapes[with_c2][with_c4];
}

} // namespace lc
