// The process's fit limit of the radial model: the reciprocal of the
// polynomial at pixel (0, 0) from the last evaluation there, or 1.0 after a
// reset. The geometry takes it as an argument and returns the one it
// leaves; the exported functions keep it here between calls.
#pragma once

namespace lc {

extern double corner_fit_factor;

void reset_corner_fit_factor();

} // namespace lc
