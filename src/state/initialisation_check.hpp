// The lens_correction_ functions that need a loaded configuration refuse to
// run without one, and say so: a caller that skipped lens_correction_init,
// or whose start failed, learns it from the first call that needs it.
#pragma once

#include "platform/log.hpp"
#include "state/state.hpp"

namespace lc {

inline void log_not_initialised(const char *function) {
    log_message(LOG_ERR, "%s: the library is not initialised (lens_correction_init has not succeeded)", function);
}

inline bool initialised_for(const char *function) {
    if (lens_state.initialized)
        return true;
    log_not_initialised(function);
    return false;
}

} // namespace lc
