#include "fixmath/fixmath.h"
#include "fixmath/nearest_root.hpp"

#include <cmath>
#include <cstdint>

namespace {

// The integer nearest to sqrt(n), for 1 <= n < 2^62. The double estimate
// errs by less than 3e-7 (n loses at most 2^-53 of itself on conversion,
// the root half of that, plus its own rounding), so its rounding is off by
// at most one, and only next to a boundary.
uint32_t nearest_integer_sqrt(uint64_t n) {
    const auto estimate = static_cast<int64_t>(std::sqrt(static_cast<double>(static_cast<int64_t>(n))) + 0.5);
    return lc::nearest_root(n, static_cast<uint64_t>(estimate));
}

} // namespace

// sqrt(x / 2^f) * 2^f = sqrt(x * 2^f): the root of the value shifted left by
// f, which fits in 61 bits for f <= 30 and gives at most 2^30.5.
extern "C" int32_t fx_sqrtx(int32_t x, int f) {
    if (x <= 0 || f < 0 || f > 30)
        return 0;
    return static_cast<int32_t>(nearest_integer_sqrt(static_cast<uint64_t>(x) << f));
}
