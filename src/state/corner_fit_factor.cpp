/*
 * Holds the shared corner fit factor, 1.0 at start and after a reset.
 */
#include "state/corner_fit_factor.hpp"

namespace lc {

double corner_fit_factor = 1.0;

void reset_corner_fit_factor() { corner_fit_factor = 1.0; }

} // namespace lc
