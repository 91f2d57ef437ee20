// A copy of the process-wide state for the tools that show it: they read a
// value of their own, never the record the library works on.
#pragma once

#include "state/state.hpp"

namespace lc {

inline LensCorrectionState state_copy() { return lens_state; }

} // namespace lc
