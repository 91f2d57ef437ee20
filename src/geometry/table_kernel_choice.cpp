/*
 * Picks the code that fills the transformation table, from what the build holds, what the
 * processor reports and what LC_TABLE_KERNEL asks for. An ordered list pairs each built kernel
 * with an availability check, and the automatic choice takes the first that passes. The linked
 * fx_sqrtx is sampled beforehand, and a difference from the folded root leaves only the exact
 * rows. The dispatched choice is kept for the life of the process, but a forced kernel takes
 * precedence over it.
 */
#include "geometry/table_kernel_choice.hpp"

#include "fixmath/fixmath.h"
#include "geometry/table_kernels.hpp"
#include "platform/log.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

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
            // Advances during the small values too and is not reset for the next f, so the large
            // values differ from one f to the next; the unsigned product wraps by design.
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

#if defined(__arm__)
// Not every ARMv7 processor has NEON.
const char *neon_missing() { return (getauxval(AT_HWCAP) & HWCAP_NEON) ? nullptr : "the processor has no NEON"; }
#elif defined(__aarch64__)
// NEON belongs to the AArch64 baseline, so the system is not asked.
const char *neon_missing() { return nullptr; }
#endif

// The kernels of this build, the fastest first. The exact one has no row
// kernel: it is the step-by-step rows.
struct BuiltKernel {
    TableKernel kernel;
    FoldedRowKernel (*for_shape)(bool with_c2, bool with_c4);
    // Null when the kernel can run, otherwise the reason as text.
    const char *(*missing)();
};

constexpr BuiltKernel built_kernels[] = {
#if defined(__x86_64__)
    {TableKernel::avx2, avx2_row_kernel, avx2_missing},         {TableKernel::sse42, sse42_row_kernel, sse42_missing},
#endif
#if defined(__aarch64__) || defined(__arm__)
    {TableKernel::neon, neon_row_kernel, neon_missing},
#endif
    {TableKernel::scalar, scalar_row_kernel, always_available}, {TableKernel::exact, nullptr, always_available},
};

const BuiltKernel *built_kernel(TableKernel kernel) {
    for (const BuiltKernel &built : built_kernels)
        if (built.kernel == kernel)
            return &built;
    return nullptr;
}

// Relies on the order of built_kernels. The search ends at scalar at the latest, so exact is not
// picked here.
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
    // Reached only by a value outside the enumerators.
    return "unknown";
}

const char *table_kernel_unavailable_reason(TableKernel kernel) noexcept {
    const BuiltKernel *built = built_kernel(kernel);
    return built ? built->missing() : "not built for this architecture";
}

TableKernelChoice choose_table_kernel(const char *requested) noexcept {
    const bool folded = fx_sqrtx_is_nearest_root();
    // The empty braces zero the note, so an unset variable leaves nothing to log.
    TableKernelChoice choice{folded ? fastest_available_kernel() : TableKernel::exact, {}};
    if (!requested)
        return choice;
    // Stands unless the name is auto or matches below. The loop skips exact, so asking for "exact"
    // is also answered as unknown and gets the automatic choice.
    const char *refusal = "unknown (auto, scalar, sse4.2, avx2, neon)";
    if (std::strcmp(requested, "auto") == 0)
        refusal = nullptr;
    for (TableKernel kernel : all_table_kernels) {
        if (kernel == TableKernel::exact || std::strcmp(requested, table_kernel_name(kernel)) != 0)
            continue;
        refusal = table_kernel_unavailable_reason(kernel);
        // Even a kernel the processor can run is refused here, since its roots would give other
        // table values than the step-by-step rows.
        if (!refusal && !folded)
            refusal = "fx_sqrtx does not round as the kernels do";
        if (!refusal) {
            std::snprintf(choice.note, sizeof choice.note,
                          "calculate_transformation_table_value: LC_TABLE_KERNEL=%s: the %s kernel, as asked",
                          requested, requested);
            choice.kernel = kernel;
            return choice;
        }
    }
    // The name can be any text here, unlike in the matched case, so at most 32 of its characters
    // go into the fixed-size note.
    std::snprintf(choice.note, sizeof choice.note,
                  "calculate_transformation_table_value: LC_TABLE_KERNEL=%.32s: %s%sthe %s kernel%s", requested,
                  refusal ? refusal : "", refusal ? "; falling back to auto: " : "", table_kernel_name(choice.kernel),
                  folded ? ", the fastest this processor runs"
                         : " (the step-by-step rows), since fx_sqrtx does not round as the other kernels do");
    return choice;
}

TableKernel dispatched_table_kernel() noexcept {
    // Initialised once, even with concurrent first callers; a later change of the environment
    // variable has no effect.
    static const TableKernel chosen = [] {
        const TableKernelChoice choice = choose_table_kernel(std::getenv("LC_TABLE_KERNEL"));
        if (choice.note[0])
            log_message(LOG_INFO, "%s", choice.note);
        return choice.kernel;
    }();
    return chosen;
}

void force_table_kernel(std::optional<TableKernel> kernel) noexcept { forced_kernel = kernel; }

// The argument of value_or is evaluated first, so the dispatched choice is made, and perhaps
// logged, even while a kernel is forced.
TableKernel table_kernel_in_use() noexcept { return forced_kernel.value_or(dispatched_table_kernel()); }

// Does not ask whether the processor can run the kernel: a non-null result only means that it is
// built.
FoldedRowKernel folded_row_kernel(TableKernel kernel, bool with_c2, bool with_c4) noexcept {
    const BuiltKernel *built = built_kernel(kernel);
    return built && built->for_shape ? built->for_shape(with_c2, with_c4) : nullptr;
}

} // namespace lc
