// The four coefficients the radial model reads, C1 (constant term) to C4.
#pragma once

#include "state/state.hpp"

#include <cstdint>

namespace lc {

struct CoefficientSet {
    int32_t c1 = 0;
    int32_t c2 = 0;
    int32_t c3 = 0;
    int32_t c4 = 0;

    friend constexpr bool operator==(const CoefficientSet &, const CoefficientSet &) = default;
};

// The first four configured coefficients, by which of the two values of an
// entry is wanted. Terms the configuration does not declare, or all four
// when no configuration is loaded, read as 0.
CoefficientSet stored_coefficient_set(int32_t CoefficientEntry::*field);

inline CoefficientSet current_coefficient_set() { return stored_coefficient_set(&CoefficientEntry::value); }
inline CoefficientSet automatic_coefficient_set() { return stored_coefficient_set(&CoefficientEntry::auto_value); }

} // namespace lc
