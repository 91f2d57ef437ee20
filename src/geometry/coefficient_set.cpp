#include "geometry/coefficient_set.hpp"

#include <algorithm>
#include <array>

namespace lc {

CoefficientSet stored_coefficient_set(int32_t CoefficientEntry::*field) {
    std::array<int32_t, 4> terms{};
    // Entries at or past the declared count may hold values of an earlier,
    // larger configuration; they are not part of this one.
    const std::size_t declared = std::min<std::size_t>(lens_state.coefficient_count, lens_state.coefficients.size());
    for (std::size_t i = 0; i < std::min(declared, terms.size()); ++i)
        terms[i] = lens_state.coefficients[i].*field;
    return {terms[0], terms[1], terms[2], terms[3]};
}

} // namespace lc
