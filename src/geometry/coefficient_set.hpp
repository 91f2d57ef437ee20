// The four coefficients the radial model reads, C1 (constant term) to C4.
#pragma once

#include <cstdint>

namespace lc {

struct CoefficientSet {
    int32_t c1 = 0;
    int32_t c2 = 0;
    int32_t c3 = 0;
    int32_t c4 = 0;

    friend constexpr bool operator==(const CoefficientSet &, const CoefficientSet &) = default;
};

} // namespace lc
