// What --version prints: the tool and the library version it is built from.
#pragma once

#include "lens_correction.h"

#include <cstdio>

namespace lc::tools {

inline void print_version(const char *program) {
    std::printf("%s (liblens_correction) %s\n", program, LENS_CORRECTION_VERSION);
}

} // namespace lc::tools
