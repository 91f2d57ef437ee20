/*
 * Looks for the radius r that the model maps onto the target, multiplying r by target over mapped
 * radius until the two agree, and returns r / target together with the reason for stopping.
 */
#include "lens-engineering/crop_factor_convergence.hpp"

#include "geometry/q_format.hpp"
#include "geometry/radial_model.hpp"

namespace lc::engineering {
namespace {

// describe spells this limit out as "100 steps", so the two must change together.
constexpr int max_replacements = 100;

// |a - b| < tolerance, the difference wrapping and its magnitude taken
// unsigned, as the library takes it.
bool within_tolerance(int32_t a, int32_t b, int32_t tolerance) {
    const int32_t difference = wrapping_sub(a, b);
    // Negating as unsigned keeps INT32_MIN defined: its magnitude becomes 2^31.
    const uint32_t magnitude =
        difference < 0 ? 0u - static_cast<uint32_t>(difference) : static_cast<uint32_t>(difference);
    return magnitude < static_cast<uint32_t>(tolerance);
}

} // namespace

CropFactorIteration iterate_crop_factor(const CoefficientSet &c, int32_t target, int f) {
    // Returns early because the final division is by target.
    if (target == 0)
        return {q_one(f), 0, CropFactorEnd::axis_on_edge};
    const int32_t tolerance = q_one(f) >> 12;
    int32_t r = target;
    int replaced = 0;
    CropFactorEnd end = CropFactorEnd::exhausted;
    while (replaced < max_replacements) {
        const int32_t mapped = q_mul(model_polynomial(c, r, f), r, f);
        if (within_tolerance(target, mapped, tolerance)) {
            end = CropFactorEnd::converged;
            break;
        }
        // Guards the division below.
        if (mapped == 0) {
            end = CropFactorEnd::mapped_radius_zero;
            break;
        }
        r = q_div(q_mul(r, target, f), mapped, f);
        // The loop ends after the 100th replacement without testing that last r, so it counts as
        // exhausted.
        ++replaced;
    }
    return {q_div(r, target, f), replaced, end};
}

const char *describe(CropFactorEnd end) {
    struct Text {
        CropFactorEnd end;
        const char *text;
    };
    static constexpr Text texts[] = {
        {CropFactorEnd::converged, "converges"},
        {CropFactorEnd::axis_on_edge, "converges (alignment radius 0, scale 1.0)"},
        {CropFactorEnd::mapped_radius_zero, "does not converge: the mapped radius became 0"},
        {CropFactorEnd::exhausted, "does not converge within 100 steps"},
    };
    for (const auto &t : texts)
        if (t.end == end)
            return t.text;
    return "?";
}

} // namespace lc::engineering
