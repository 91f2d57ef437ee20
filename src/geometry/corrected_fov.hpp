// The field of view left after the correction: in mode 2 each angle becomes
// 2 atan(ratio tan(angle / 2)), the ratio being the share of the half side
// between the mapped edge point and the centre of the image. Degrees.
#pragma once

namespace lc {

// Returns the inputs unchanged where the angle cannot be computed: in modes
// other than 2, without a table size of at least 2 x 2 or a configuration,
// and, for one angle, when the cosine of its half is 0 in fixed point.
void calculate_lens_corrected_fov(double hfov, double vfov, double *out_hfov, double *out_vfov) noexcept;

} // namespace lc
