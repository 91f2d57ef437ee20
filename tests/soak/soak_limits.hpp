// The growth the soaks allow, in heap bytes per cycle of the fitted slope.
#pragma once

namespace lc::test {

inline constexpr double allowed_bytes_per_cycle = 0.1;

} // namespace lc::test
