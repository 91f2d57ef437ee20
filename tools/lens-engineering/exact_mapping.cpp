/*
 * Asks the library for a pixel's fixed-point position and converts it to doubles with the fraction
 * bits of the model's own frame.
 */
#include "lens-engineering/exact_mapping.hpp"

#include "tools_interface/inspection.hpp"

namespace lc::engineering {

Position exact_model_position(const CorrectionModel &model, double fit_limit, int32_t x, int32_t y) {
    const int f = model.frame.frac_bits;
    const ModelPosition mapped = model_position(model, fit_limit, x, y);
    return {q_to_double(mapped.x, f), q_to_double(mapped.y, f)};
}

} // namespace lc::engineering
