// Q(F) fixed point: a signed 32-bit integer v * 2^F for a value v. All
// arithmetic wraps in 32 bits; it is written with unsigned intermediates so
// that the wrapping is defined.
#pragma once

#include "fixmath/fixmath.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace lc {

// 0 <= frac_bits <= 30 throughout; the configuration reader enforces it.

constexpr int32_t wrap_to_int32(uint64_t bits) { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }

// Two's-complement sums and differences of 32-bit values.
constexpr int32_t wrapping_add(int32_t a, int32_t b) {
    return wrap_to_int32(uint64_t{static_cast<uint32_t>(a)} + static_cast<uint32_t>(b));
}
constexpr int32_t wrapping_sub(int32_t a, int32_t b) {
    return wrap_to_int32(uint64_t{static_cast<uint32_t>(a)} - static_cast<uint32_t>(b));
}
constexpr int32_t wrapping_neg(int32_t a) { return wrapping_sub(0, a); }

// The conversion tables have 32 entries; the mask keeps a bad count in them.
constexpr unsigned table_index(int frac_bits) { return static_cast<unsigned>(frac_bits) & 31u; }

constexpr int32_t q_one(int frac_bits) { return wrap_to_int32(uint64_t{1} << frac_bits); }

constexpr int32_t q_from_int(int32_t i, int frac_bits) {
    return wrap_to_int32(static_cast<uint64_t>(static_cast<uint32_t>(i)) << frac_bits);
}

// Whether q_from_int(i) holds i: whole pixels beyond +-2^(31 - F) wrap.
constexpr bool q_holds_int(int64_t i, int frac_bits) {
    return i >= (int64_t{std::numeric_limits<int32_t>::min()} >> frac_bits) &&
           i <= (int64_t{std::numeric_limits<int32_t>::max()} >> frac_bits);
}

// Floors: an arithmetic shift right.
constexpr int32_t q_to_int(int32_t q, int frac_bits) { return q >> frac_bits; }

// Rounds half up (towards plus infinity): the 64-bit product shifted right
// by F - 1, plus 1, shifted right by 1, in 32 bits; at F = 0 the plain
// product. Doubling the product and shifting by F gives both at once
// without a branch: (2p >> F) is p >> (F - 1), and at F = 0 (2p + 1) >> 1
// is p. 2p leaves the int64 range only for INT32_MIN squared, and its
// wrapped value has the same low 32 bits after the shifts.
constexpr int32_t q_mul(int32_t a, int32_t b, int frac_bits) {
    const auto twice = static_cast<int64_t>(static_cast<uint64_t>(int64_t{a} * b) << 1);
    return wrap_to_int32(static_cast<uint64_t>(((twice >> frac_bits) + 1) >> 1));
}

// Rounds half away from zero. A zero divisor gives 0; callers guard it.
constexpr int32_t q_div(int32_t a, int32_t b, int frac_bits) {
    if (b == 0)
        return 0;
    const int64_t half = (b < 0 ? -int64_t{b} : int64_t{b}) / 2;
    const int64_t scaled = int64_t{a} * (int64_t{1} << frac_bits);
    return wrap_to_int32(static_cast<uint64_t>((a >= 0 ? scaled + half : scaled - half) / b));
}

// Truncates towards zero, saturating at the int32 range; NaN gives 0.
template <typename Real> constexpr int32_t saturating_trunc_to_int32(Real x) {
    if (std::isnan(x))
        return 0;
    if (x >= Real(2147483648.0))
        return std::numeric_limits<int32_t>::max();
    if (x <= Real(-2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// d * 2^F rounded half away from zero; out-of-range values saturate.
inline int32_t q_from_double(double d, int frac_bits) {
    const double one = static_cast<double>(static_cast<uint32_t>(q_one(frac_bits)));
    return saturating_trunc_to_int32(d * one + (d > 0 ? 0.5 : -0.5));
}

inline double q_to_double(int32_t q, int frac_bits) {
    return static_cast<double>(q) * fx_xtod_tab[table_index(frac_bits)];
}

// q_from_double in single precision.
inline int32_t q_from_float(double d, int frac_bits) {
    if (std::isnan(d))
        return 0;
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return d > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    const float f = static_cast<float>(d);
    const float one = static_cast<float>(static_cast<uint32_t>(q_one(frac_bits)));
    return saturating_trunc_to_int32(f * one + (f > 0 ? 0.5f : -0.5f));
}

inline float q_to_float(int32_t q, int frac_bits) {
    return static_cast<float>(q) * fx_xtof_tab[table_index(frac_bits)];
}

} // namespace lc
