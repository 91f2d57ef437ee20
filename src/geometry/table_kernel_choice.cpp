#include "geometry/table_kernel_choice.hpp"

#include "fixmath/fixmath.h"
#include "geometry/table_kernels.hpp"

#include <cstdint>

namespace lc {
namespace {

std::optional<TableKernel> forced_kernel;

// The folded kernels compute the square root inline, as the nearest
// integer root. A build that links another fixed-point library whose
// fx_sqrtx rounds differently keeps the step-by-step path; a sample of
// arguments at every fractional-bit count shows which it is.
bool fx_sqrtx_is_nearest_root() {
    uint32_t sample = 1;
    for (int f = 0; f <= 30; ++f) {
        const auto folded = [f](int32_t s) { return folded_root(s, static_cast<unsigned>(f), std::ldexp(1.0, f)); };
        for (int i = 0; i < 64; ++i) {
            // Small values, then values spread over the whole range.
            const int32_t s = i < 16 ? i : static_cast<int32_t>(sample & 0x7fffffffu);
            sample = sample * 1664525u + 1013904223u;
            if (fx_sqrtx(s, f) != folded(s))
                return false;
        }
        if (fx_sqrtx(0x7fffffff, f) != folded(0x7fffffff))
            return false;
    }
    return true;
}

TableKernel fastest_available_kernel() {
    for (TableKernel kernel : {TableKernel::avx2, TableKernel::neon, TableKernel::sse42})
        if (!table_kernel_unavailable_reason(kernel))
            return kernel;
    return TableKernel::scalar;
}

} // namespace

const char *table_kernel_name(TableKernel kernel) noexcept {
    switch (kernel) {
    case TableKernel::exact:
        return "exact";
    case TableKernel::scalar:
        return "scalar";
    case TableKernel::sse42:
        return "sse4.2";
    case TableKernel::avx2:
        return "avx2";
    case TableKernel::neon:
        return "neon";
    }
    return "unknown";
}

const char *table_kernel_unavailable_reason(TableKernel kernel) noexcept {
    switch (kernel) {
    case TableKernel::exact:
    case TableKernel::scalar:
        return nullptr;
    case TableKernel::sse42:
    case TableKernel::avx2:
#if defined(__x86_64__)
        __builtin_cpu_init();
        if (kernel == TableKernel::sse42)
            return __builtin_cpu_supports("sse4.2") ? nullptr : "the processor has no SSE4.2";
        return __builtin_cpu_supports("avx2") ? nullptr : "the processor (or the system) has no AVX2";
#else
        return "not an x86-64 build";
#endif
    case TableKernel::neon:
#if defined(__aarch64__)
        return nullptr;
#else
        return "not an AArch64 build";
#endif
    }
    return "unknown kernel";
}

TableKernel dispatched_table_kernel() noexcept {
    static const TableKernel chosen = fx_sqrtx_is_nearest_root() ? fastest_available_kernel() : TableKernel::exact;
    return chosen;
}

void force_table_kernel(std::optional<TableKernel> kernel) noexcept { forced_kernel = kernel; }

TableKernel table_kernel_in_use() noexcept { return forced_kernel.value_or(dispatched_table_kernel()); }

FoldedRowKernel folded_row_kernel(TableKernel kernel, bool with_c2, bool with_c4) noexcept {
    switch (kernel) {
    case TableKernel::exact:
        return nullptr;
    case TableKernel::scalar:
        return scalar_row_kernel(with_c2, with_c4);
    case TableKernel::sse42:
#if defined(__x86_64__)
        return sse42_row_kernel(with_c2, with_c4);
#else
        return nullptr;
#endif
    case TableKernel::avx2:
#if defined(__x86_64__)
        return avx2_row_kernel(with_c2, with_c4);
#else
        return nullptr;
#endif
    case TableKernel::neon:
#if defined(__aarch64__)
        return neon_row_kernel(with_c2, with_c4);
#else
        return nullptr;
#endif
    }
    return nullptr;
}

} // namespace lc
