/*
 * Pins the Q-format helpers to exact integers, where a raw int32_t n at F fractional bits stands
 * for n / 2^F. Products round halves up, while quotients and conversions from floating point round
 * halves away from zero, so the two rules part on negative halves. Integer results too large for
 * 32 bits keep their low 32 bits, but conversions from floating point saturate.
 */
#include "fixmath/q_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace lc {
namespace {

constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();

struct BinaryCase {
    int32_t a;
    int32_t b;
    int frac_bits;
    int32_t expected;
};

TEST(QFormat, MultiplyRoundsHalvesUp) {
    // Adding half a step and then flooring gives these values: -3 * 2 = -6 at F 2 becomes (-6 + 2)
    // / 4 = -1, where rounding away from zero would give -2.
    const BinaryCase cases[] = {
        {3, 2, 2, 2},                       // 0.375 -> 0.5
        {-3, 2, 2, -1},                     // -0.375 -> -0.25
        {98304, -43691, 16, -65536},        // 1.5 * -0.66667: -65536.5 steps -> up
        {7, -3, 0, -21},                    // F = 0: the plain product
        {65536, 65536, 0, 0},               // ... in 32 bits
        {int32_max, int32_max, 16, -65536}, // the low 32 bits of a large product
        {int32_min, int32_min, 0, 0},       // 2^62, the largest product, at both ends of F
        {int32_min, int32_min, 1, 0},
        {int32_min, int32_min, 30, 0},
        {int32_min, int32_max, 30, 2}, // -2^32 + 2 in 32 bits
    };
    for (const BinaryCase &c : cases)
        EXPECT_EQ(q_mul(c.a, c.b, c.frac_bits), c.expected) << c.a << " * " << c.b << " at F " << c.frac_bits;
}

TEST(QFormat, DivideRoundsHalvesAwayFromZero) {
    // The quotient is counted in steps of 2^-F: 1 / 8 at F 2 is 4 / 8 = 0.5 steps, which goes to
    // 1, and -0.5 steps goes to -1.
    const BinaryCase cases[] = {
        {1, 8, 2, 1},   // 0.25 / 2 = 0.125 -> 0.25
        {-1, 8, 2, -1}, // -0.125 -> -0.25
        {7, 2, 0, 4},   // F = 0: a rounded integer division
        {-7, 2, 0, -4},
        {5, -2, 0, -3},
        {-3, -2, 0, 2},
        {1, 3, 0, 0},
        {int32_max, 1, 16, -65536}, // the low 32 bits of 2^47 - 2^16
        {12345, 0, 16, 0},          // a zero divisor gives 0
    };
    for (const BinaryCase &c : cases)
        EXPECT_EQ(q_div(c.a, c.b, c.frac_bits), c.expected) << c.a << " / " << c.b << " at F " << c.frac_bits;
}

TEST(QFormat, IntegerConversions) {
    EXPECT_EQ(q_one(16), 65536);
    EXPECT_EQ(q_from_int(540, 16), 540 * 65536);
    EXPECT_EQ(q_from_int(-3, 4), -48);
    EXPECT_EQ(q_from_int(32768, 16), int32_min); // wraps
    EXPECT_EQ(q_to_int(-1, 2), -1);              // -0.25 floors to -1
    EXPECT_EQ(q_to_int(-4, 2), -1);
    EXPECT_EQ(q_to_int(7, 2), 1);
}

TEST(QFormat, FromDoubleRoundsHalvesAwayFromZeroAndSaturates) {
    struct Case {
        double d;
        int frac_bits;
        int32_t expected;
    };
    const Case cases[] = {
        {0.1, 16, 6554},
        {-0.00001, 16, -1},
        {0.5, 0, 1},
        {-0.5, 0, -1},
        {2.5, 0, 3},
        {0.0, 16, 0},
        {1.0, 30, 1 << 30},
        {1e300, 16, int32_max},
        {-1e300, 16, int32_min},
        {INFINITY, 0, int32_max},
        {-INFINITY, 0, int32_min},
        {NAN, 16, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q_from_double(c.d, c.frac_bits), c.expected) << c.d << " at F " << c.frac_bits;
}

TEST(QFormat, FromFloatRoundsInSinglePrecision) {
    EXPECT_EQ(q_from_float(0.1, 16), 6554);
    // Just below half a step: the double conversion rounds it down, while
    // in single precision it is exactly half a step and rounds away.
    const double just_below_half = 0.5 / 65536 - 1e-14;
    // Floats just below 2^-17 lie 2^-41 (about 4.5e-13) apart, so the 1e-14 taken off is lost and
    // the float is exactly 2^-17, half a step at F 16.
    EXPECT_EQ(q_from_double(just_below_half, 16), 0);
    EXPECT_EQ(q_from_float(just_below_half, 16), 1);
    EXPECT_EQ(q_from_float(-0.5, 0), -1);
    EXPECT_EQ(q_from_float(1e300, 16), int32_max);
    EXPECT_EQ(q_from_float(-1e300, 16), int32_min);
    EXPECT_EQ(q_from_float(NAN, 16), 0);
}

// Exact comparison is sound because each raw value fits in the 24-bit significand of a float and
// the scale is a power of two.
TEST(QFormat, ToDoubleAndFloatScaleByTheTables) {
    EXPECT_EQ(q_to_double(60407, 16), 0.9217376708984375);
    EXPECT_EQ(q_to_double(-1, 2), -0.25);
    EXPECT_EQ(q_to_float(53971, 16), 0.8235321044921875f);
    EXPECT_EQ(q_to_float(3, 0), 3.0f);
}

// INT32_MIN has no positive counterpart in 32 bits, so its negation is itself. The built-in signed
// operators would have undefined behaviour on these overflows.
TEST(QFormat, WrappingArithmetic) {
    EXPECT_EQ(wrapping_add(int32_max, 1), int32_min);
    EXPECT_EQ(wrapping_sub(int32_min, 1), int32_max);
    EXPECT_EQ(wrapping_neg(int32_min), int32_min);
    EXPECT_EQ(wrapping_neg(5), -5);
}

} // namespace
} // namespace lc
