/*
 * Compares the fixed-point sine, cosine and arctangent with the standard library in long double,
 * over sampled inputs in every format from F 0 to F 30. Angles are radians in the same Q(f) as the
 * result. A table of function pairs lets one loop bound the error, and a few exact values are
 * pinned at F 16 and F 30.
 */
#include "fixmath/fixmath.h"
#include "sampled_inputs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace lc {
namespace {

using FixedFunction = int32_t (*)(int32_t, int);
using ExactFunction = long double (*)(long double);

long double exact_sin(long double v) { return std::sin(v); }
long double exact_cos(long double v) { return std::cos(v); }
long double exact_atan(long double v) { return std::atan(v); }

struct TrigCase {
    const char *name;
    FixedFunction fixed;
    ExactFunction exact;
};

const TrigCase trig_cases[] = {
    {"fx_sinx", fx_sinx, exact_sin},
    {"fx_cosx", fx_cosx, exact_cos},
    {"fx_atanx", fx_atanx, exact_atan},
};

// Within one unit in the last place of Q(f): |result - exact * 2^f| <= 1.
TEST(FixedTrigonometry, IsWithinOneUnitForEveryFormat) {
    for (const TrigCase &c : trig_cases) {
        for (int f = 0; f <= 30; ++f) {
            for (int32_t x : test::sampled_int32(static_cast<uint32_t>(f) * 7 + 1, 2000, true)) {
                // The raw x becomes a real number through 2^-f, and the result goes back to units
                // of 2^-f, so the bound of 1 below means one raw step at any f.
                const long double exact = std::ldexp(c.exact(std::ldexp(static_cast<long double>(x), -f)), f);
                const int32_t result = c.fixed(x, f);
                ASSERT_LE(std::fabs(static_cast<long double>(result) - exact), 1.0L)
                    << c.name << " x " << x << " f " << f << " gave " << result;
            }
        }
    }
}

TEST(FixedTrigonometry, KnownValues) {
    const int f = 16;
    EXPECT_EQ(fx_sinx(0, f), 0);
    EXPECT_EQ(fx_cosx(0, f), 65536);
    EXPECT_EQ(fx_atanx(65536, f), 51472); // pi/4 = 0.785398 -> 51471.85
    // pi/2 * 65536 = 102943.71, so this input is 0.29 steps past pi/2 and the true cosine is -0.29
    // steps, which the next line expects as 0.
    EXPECT_EQ(fx_sinx(102944, f), 65536); // pi/2 in Q(16)
    EXPECT_EQ(fx_cosx(102944, f), 0);
    EXPECT_EQ(fx_atanx(INT32_MAX, 30), 1188791883); // atan(2 - 2^-30) * 2^30 = 1188791883.48
}

} // namespace
} // namespace lc
