#include "fixmath/fixmath.h"

#include <cmath>
#include <cstdint>

namespace {

// The integer nearest to sqrt(n), for n < 2^62. A square root is never
// exactly halfway between two integers, so "nearest" needs no tie rule:
// m is the answer exactly when m^2 - m < n <= m^2 + m. The double estimate
// is within one of it (n loses at most 2^-53 of itself on conversion), so a
// single step either way makes it exact; the loops only make that evident.
uint32_t nearest_integer_sqrt(uint64_t n) {
    uint64_t m = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)) + 0.5);
    while (m * m + m < n)
        ++m;
    while (m > 0 && m * m - m >= n)
        --m;
    return static_cast<uint32_t>(m);
}

} // namespace

// sqrt(x / 2^f) * 2^f = sqrt(x * 2^f): the root of the value shifted left by
// f, which fits in 61 bits for f <= 30 and gives at most 2^30.5.
extern "C" int32_t fx_sqrtx(int32_t x, int f) {
    if (x <= 0 || f < 0 || f > 30)
        return 0;
    return static_cast<int32_t>(nearest_integer_sqrt(static_cast<uint64_t>(x) << f));
}
