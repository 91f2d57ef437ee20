// The camera block type, which decides whether alignment is supported.
#pragma once

#include "base/handle.hpp"

namespace lc {

// "force-bdc-off" when the configuration's ForceBdcOff is set (passed in by
// the state, which holds it); otherwise the fixed device answers' block
// type, or the image-control service's "CamBlockType". Empty, with an
// informational message, when the service gives none.
String query_block_type(bool force_bdc_off);

} // namespace lc
