// Which kernel fills the transformation table: the fastest that this build
// and processor run, or the one LC_TABLE_KERNEL names, chosen once per
// process. Tests and benchmarks may force another.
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

// The kernel that a value of LC_TABLE_KERNEL (null when it is not set)
// gets, and what is logged about it: which kernel and why, empty when the
// variable is not set. A name that is unknown or whose kernel cannot run
// here gets `auto`, the fastest available.
struct TableKernelChoice {
    TableKernel kernel;
    char note[256];
};
TableKernelChoice choose_table_kernel(const char *requested) noexcept;

// The kernel chosen from LC_TABLE_KERNEL at the first call, which logs the
// choice when the variable is set.
TableKernel dispatched_table_kernel() noexcept;

// Every later table uses `kernel`, which must be available; std::nullopt
// returns to the dispatched one. Not for concurrent use.
void force_table_kernel(std::optional<TableKernel> kernel) noexcept;

TableKernel table_kernel_in_use() noexcept;

// The row kernel of `kernel` for the coefficient shape; null for `exact`
// and for a kernel that this build does not have.
FoldedRowKernel folded_row_kernel(TableKernel kernel, bool with_c2, bool with_c4) noexcept;

} // namespace lc
