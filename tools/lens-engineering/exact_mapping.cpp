#include "lens-engineering/exact_mapping.hpp"

#include "fixmath/q_format.hpp"
#include "geometry/radial_model.hpp"

namespace lc::engineering {

Position exact_model_position(const CoefficientSet &c, int32_t scale, int32_t x, int32_t y) {
    const int f = current_model_frame().frac_bits;
    const ModelPosition mapped = model_position(c, scale, x, y);
    return {q_to_double(mapped.x, f), q_to_double(mapped.y, f)};
}

} // namespace lc::engineering
