#include "geometry/table_kernels.hpp"

// One point a step leaves the loop's own instructions a large part of each
// pass; unrolled, they are shared by several points. The root's test of the
// format is made once for the loop, not at every point. (The trait is
// compiled as the rest of the library, in table_kernels.hpp, or some targets
// would not inline it.)
#pragma GCC optimize("unroll-loops", "unswitch-loops")
#include "geometry/table_kernel_passes.hpp"

namespace lc {

FoldedRowKernel scalar_row_kernel(bool with_c2, bool with_c4) {
    return TablePasses<ScalarOps>::for_shape(with_c2, with_c4);
}

} // namespace lc
