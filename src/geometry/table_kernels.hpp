// The kernels that fill a row of the transformation table with the folded
// arithmetic, one per instruction set; each gives the same words.
#pragma once

#include "geometry/folded_table.hpp"
#include "geometry/table_layout.hpp"
#include "geometry/table_scalar_ops.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lc {

// Each returns the kernel for the coefficient shape: with or without the
// C2 and the C4 term. All but the scalar one are callable only where the
// processor has the instruction set.
FoldedRowKernel scalar_row_kernel(bool with_c2, bool with_c4);
#if defined(__x86_64__)
FoldedRowKernel sse42_row_kernel(bool with_c2, bool with_c4);
FoldedRowKernel avx2_row_kernel(bool with_c2, bool with_c4);
#endif
#if defined(__aarch64__) || defined(__arm__)
FoldedRowKernel neon_row_kernel(bool with_c2, bool with_c4);
#endif

// Points per run of the three passes: enough to keep the processor busy,
// few enough to stay in the first-level cache.
inline constexpr uint32_t pass_length = 128;

} // namespace lc
