// The field of view left after the correction: in mode 2 each angle becomes
// 2 atan(ratio tan(angle / 2)), the ratio being the share of the half side
// between the mapped edge point and the centre of the image. Degrees.
#pragma once

#include "geometry/correction_model.hpp"

namespace lc {

struct CorrectedFov {
    double hfov; // degrees
    double vfov;
    double fit_limit; // the limit after the evaluations
    // false in the modes that have no field-of-view correction (1 and every
    // value other than 0 and 2): the angles are the inputs then
    bool mode_implemented;
};

// Returns the inputs unchanged where the angle cannot be computed: in modes
// other than 2, where the model cannot be evaluated or the table size is
// below 2 x 2, and, for one angle, when the cosine of its half is 0 in
// fixed point.
CorrectedFov calculate_lens_corrected_fov(const GeometryParameters &p, double fit_limit, double hfov,
                                          double vfov) noexcept;

} // namespace lc
