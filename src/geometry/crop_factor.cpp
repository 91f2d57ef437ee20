#include "geometry/crop_factor.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/radial_model.hpp"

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

// The last result and the inputs it came from. One for the process, like
// the fit limit: the lens_correction_ family is not thread-safe, and its
// callers serialise their calls.
struct CropFactorMemo {
    bool valid = false;
    CropFactorInputs inputs;
    int32_t scale = 0;
};

CropFactorMemo memo;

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
    if (!memo.valid || memo.inputs != inputs)
        memo = {true, inputs, uncached_crop_factor(inputs)};
    return memo.scale;
}

} // namespace lc
