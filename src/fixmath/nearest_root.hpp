// The integer nearest to a square root, from an estimate that is off by at
// most one: fx_sqrtx's rounding, shared with code that computes the
// estimate its own way (the transformation table's kernels).
#pragma once

#include <cstdint>

namespace lc {

// The nearest integer to sqrt(n) for 1 <= n < 2^62, given any m within one
// of it. A square root is never exactly halfway between two integers, so
// "nearest" needs no tie rule: m is the answer exactly when
// m^2 - m < n <= m^2 + m, and one step either way, never both, makes it so.
constexpr uint32_t nearest_root(uint64_t n, uint64_t m) {
    const uint64_t square = m * m;
    const uint64_t up = square + m < n ? 1 : 0;
    const uint64_t down = square - m >= n ? 1 : 0;
    return static_cast<uint32_t>(m + up - down);
}

} // namespace lc
