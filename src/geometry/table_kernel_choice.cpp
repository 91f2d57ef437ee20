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

const char *always_available() { return nullptr; }

#if defined(__x86_64__)
const char *sse42_missing() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") ? nullptr : "the processor has no SSE4.2";
}

const char *avx2_missing() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? nullptr : "the processor (or the system) has no AVX2";
}
#endif

// The kernels of this build, the fastest first. The exact one has no row
// kernel: it is the step-by-step rows.
struct BuiltKernel {
    TableKernel kernel;
    FoldedRowKernel (*for_shape)(bool with_c2, bool with_c4);
    const char *(*missing)();
};

constexpr BuiltKernel built_kernels[] = {
#if defined(__x86_64__)
    {TableKernel::avx2, avx2_row_kernel, avx2_missing},         {TableKernel::sse42, sse42_row_kernel, sse42_missing},
#endif
#if defined(__aarch64__)
    {TableKernel::neon, neon_row_kernel, always_available},
#endif
    {TableKernel::scalar, scalar_row_kernel, always_available}, {TableKernel::exact, nullptr, always_available},
};

const BuiltKernel *built_kernel(TableKernel kernel) {
    for (const BuiltKernel &built : built_kernels)
        if (built.kernel == kernel)
            return &built;
    return nullptr;
}

TableKernel fastest_available_kernel() {
    for (const BuiltKernel &built : built_kernels)
        if (!built.missing())
            return built.kernel;
    return TableKernel::exact;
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
    const BuiltKernel *built = built_kernel(kernel);
    return built ? built->missing() : "not built for this architecture";
}

TableKernel dispatched_table_kernel() noexcept {
    static const TableKernel chosen = fx_sqrtx_is_nearest_root() ? fastest_available_kernel() : TableKernel::exact;
    return chosen;
}

void force_table_kernel(std::optional<TableKernel> kernel) noexcept { forced_kernel = kernel; }

TableKernel table_kernel_in_use() noexcept { return forced_kernel.value_or(dispatched_table_kernel()); }

FoldedRowKernel folded_row_kernel(TableKernel kernel, bool with_c2, bool with_c4) noexcept {
    const BuiltKernel *built = built_kernel(kernel);
    return built && built->for_shape ? built->for_shape(with_c2, with_c4) : nullptr;
}

} // namespace lc
