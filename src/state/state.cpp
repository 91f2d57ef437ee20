#include "state/state.hpp"

namespace lc {

constinit LensCorrectionState lens_state;

} // namespace lc
