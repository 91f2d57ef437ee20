// One multiplier for every wait of the tests, for slow or loaded machines
// and for runs under valgrind: LC_TEST_TIMEOUT_MULTIPLIER (at least 1).
// A wait bounds how long a test looks for an event; no test takes the end of
// a wait as proof that something did not happen.
#pragma once

#include <glib.h>

namespace lc::test {

inline double timeout_multiplier() {
    static const double multiplier = [] {
        const char *text = g_getenv("LC_TEST_TIMEOUT_MULTIPLIER");
        const double value = text ? g_ascii_strtod(text, nullptr) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return multiplier;
}

// `ms` milliseconds, scaled.
inline int scaled_ms(int ms) { return static_cast<int>(ms * timeout_multiplier()); }

} // namespace lc::test
