// The vector operations of table_kernel_passes.hpp on one point at a time,
// on the machine's integers: the trait of the kernel for machines without a
// vector kernel, and of the runs too short for a vector kernel's step.
#pragma once

#include "fixmath/nearest_root.hpp"
#include "fixmath/q_format.hpp"
#include "geometry/folded_table.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace lc {

struct ScalarOps {
    using I32 = int32_t;
    using I64 = uint64_t; // unsigned: only the low bits matter, and its wrapping is defined
    using Count = unsigned;
    static constexpr uint32_t width = 1;

    static I32 load(const int32_t *v) { return *v; }
    static void store(int32_t *v, I32 a) { *v = a; }
    static I32 splat32(int32_t v) { return v; }
    static I64 splat64(uint64_t v) { return v; }
    static Count count(unsigned n) { return n; }
    static I64 mul(I32 a, I32 b) { return static_cast<uint64_t>(int64_t{a} * b); }
    static I64 add64(I64 a, I64 b) { return a + b; }
    static I64 shift_right(I64 a, Count n) { return a >> n; }
    static I32 narrow(I64 a) { return wrap_to_int32(a); }
    // The sum wraps in 32 bits, which here takes fewer instructions than
    // wrapping_add's 64-bit sum.
    static I32 add32(I32 a, I32 b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
    static I32 greater32(I32 a, I32 b) { return a > b ? -1 : 0; }
    static I32 equal32(I32 a, I32 b) { return a == b ? -1 : 0; }
    static I32 select(I32 mask, I32 a, I32 b) { return mask ? a : b; }
    static I32 abs32(I32 a) { return a < 0 ? wrapping_neg(a) : a; }
    static I32 and32(I32 a, I32 b) { return a & b; }
    static I32 or32(I32 a, I32 b) { return a | b; }
    static I32 xor32(I32 a, I32 b) { return a ^ b; }
    static I32 pair_words(I32 low, I32 high) {
        return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xffffu) | (static_cast<uint32_t>(high) << 16));
    }
    // Where s 2^F < 2^48 (F <= 17), the root plus one half, rounded twice in
    // any rounding mode, is within 3/4 of 2^-27 of its exact value, which is
    // never closer than about 2^-27 to an integer: its whole part is
    // fx_sqrtx's root without correction. Larger arguments take
    // nearest_root. A sum that is not positive has the root of 0.
    static I32 root(I32 s, const FoldedTable &t) {
        const int32_t positive = s > 0 ? s : 0;
        const double root = std::sqrt(static_cast<double>(positive) * t.root_scale);
        if (t.frac_bits <= 48 - 31)
            return static_cast<int32_t>(root + 0.5);
        const auto m = static_cast<uint64_t>(static_cast<int32_t>(root));
        return positive ? static_cast<int32_t>(nearest_root(static_cast<uint64_t>(positive) << t.frac_bits, m)) : 0;
    }
    static void store_cells(uint16_t *cells, I32 words) { std::memcpy(cells, &words, sizeof words); }
    static uint32_t any(I32 bits) { return static_cast<uint32_t>(bits); }
};

} // namespace lc
