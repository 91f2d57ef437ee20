// Which kernel fills the transformation table: the fastest that this build
// and processor run, chosen once per process. Tests and benchmarks may
// force another.
#pragma once

#include "geometry/folded_table.hpp"

#include <optional>

namespace lc {

// `exact` is the step-by-step model, which every format can use; the others
// use the folded arithmetic.
enum class TableKernel { exact, scalar, sse42, avx2, neon };

inline constexpr TableKernel all_table_kernels[] = {TableKernel::exact, TableKernel::scalar, TableKernel::sse42,
                                                    TableKernel::avx2, TableKernel::neon};

const char *table_kernel_name(TableKernel kernel) noexcept;

// Why `kernel` cannot run in this process, or null when it can.
const char *table_kernel_unavailable_reason(TableKernel kernel) noexcept;

// The fastest available kernel, chosen at the first call.
TableKernel dispatched_table_kernel() noexcept;

// Every later table uses `kernel`, which must be available; std::nullopt
// returns to the dispatched one. Not for concurrent use.
void force_table_kernel(std::optional<TableKernel> kernel) noexcept;

TableKernel table_kernel_in_use() noexcept;

// The row kernel of `kernel` for the coefficient shape; null for `exact`
// and for a kernel that this build does not have.
FoldedRowKernel folded_row_kernel(TableKernel kernel, bool with_c2, bool with_c4) noexcept;

} // namespace lc
