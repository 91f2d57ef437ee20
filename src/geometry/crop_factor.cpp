#include "geometry/crop_factor.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/radial_model.hpp"

#include <glib.h>

#include <new>

namespace lc {
namespace {

constexpr int max_replacements = 100;

// |a - b| < tolerance, the difference wrapping and its magnitude taken
// unsigned, so that INT32_MIN has one.
bool within_tolerance(int32_t a, int32_t b, int32_t tolerance) {
    const int32_t difference = wrapping_sub(a, b);
    const uint32_t magnitude =
        difference < 0 ? 0u - static_cast<uint32_t>(difference) : static_cast<uint32_t>(difference);
    return magnitude < static_cast<uint32_t>(tolerance);
}

// One per thread, so that callers that only read the state stay free of
// races with one another. In GLib's thread-private slot rather than a
// thread_local: the library then uses no TLS of its own, which would make
// it depend on the dynamic loader by name, and the slot frees the memo when
// its thread ends.
struct CropFactorMemo {
    bool valid = false;
    CropFactorInputs inputs;
    int32_t scale = 0;
};

void free_memo(gpointer memo) { delete static_cast<CropFactorMemo *>(memo); }

GPrivate thread_memo = G_PRIVATE_INIT(free_memo);

// Null only when there is no memory for one.
CropFactorMemo *this_threads_memo() noexcept {
    auto *memo = static_cast<CropFactorMemo *>(g_private_get(&thread_memo));
    if (!memo) {
        memo = new (std::nothrow) CropFactorMemo{};
        if (memo)
            g_private_set(&thread_memo, memo);
    }
    return memo;
}

// Inlined into both callers, so that uncached_crop_factor, which wants
// only the scale, keeps none of the bookkeeping.
[[gnu::always_inline]] inline CropFactorIteration iterate(const CoefficientSet &c, int32_t target, int f) {
    if (target == 0)
        return {q_one(f), 0, CropFactorEnd::axis_on_edge};
    // 2^-12; below 12 fractional bits it is 0 and only f = 0 ends early.
    const int32_t tolerance = q_one(f) >> 12;
    int32_t r = target;
    int replaced = 0;
    CropFactorEnd end = CropFactorEnd::exhausted;
    for (; replaced < max_replacements; ++replaced) {
        const int32_t mapped = q_mul(model_polynomial(c, r, f), r, f);
        const bool converged = within_tolerance(target, mapped, tolerance);
        if (converged || mapped == 0) {
            end = converged ? CropFactorEnd::converged : CropFactorEnd::mapped_radius_zero;
            break;
        }
        r = q_div(q_mul(r, target, f), mapped, f);
    }
    return {q_div(r, target, f), replaced, end};
}

} // namespace

CropFactorIteration iterate_crop_factor(const CoefficientSet &c, int32_t target, int f) noexcept {
    return iterate(c, target, f);
}

CropFactorInputs crop_factor_inputs(const CoefficientSet &c, const ModelFrame &frame, int32_t alignment) noexcept {
    return {c, frame.frac_bits, frame.axis_x, frame.axis_y, alignment, frame.norm_radius};
}

int32_t alignment_radius(const CropFactorInputs &in) noexcept {
    const int f = in.frac_bits;
    const int32_t distance = wrapping_sub(in.axis_y, q_mul(wrapping_sub(in.axis_y, in.axis_x), in.alignment, f));
    return q_div(distance, in.norm_radius, f);
}

int32_t uncached_crop_factor(const CropFactorInputs &in) noexcept {
    const int f = in.frac_bits;
    const CoefficientSet &c = in.coefficients;
    const int32_t target = alignment_radius(in);
    if (target == 0 || in.norm_radius == 0)
        return q_one(f);
    return iterate(c, target, f).scale;
}

int32_t calculate_crop_factor(const CropFactorInputs &inputs) noexcept {
    CropFactorMemo *memo = this_threads_memo();
    if (!memo)
        return uncached_crop_factor(inputs);
    if (!memo->valid || memo->inputs != inputs)
        *memo = {true, inputs, uncached_crop_factor(inputs)};
    return memo->scale;
}

} // namespace lc
