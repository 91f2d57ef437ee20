#include "fixmath/fixmath.h"
#include "sampled_inputs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace lc {
namespace {

// m is the nearest integer to sqrt(n) exactly when (2m - 1)^2 < 4n < (2m + 1)^2;
// for n < 2^61 every term fits in 64 bits.
bool is_nearest_root(uint64_t n, uint64_t m) {
    const uint64_t below = 2 * m == 0 ? 0 : (2 * m - 1) * (2 * m - 1);
    const uint64_t above = (2 * m + 1) * (2 * m + 1);
    return (m == 0 || below < 4 * n) && 4 * n < above;
}

void expect_correctly_rounded(int32_t x, int f) {
    const int32_t root = fx_sqrtx(x, f);
    const uint64_t n = static_cast<uint64_t>(x) << f;
    ASSERT_TRUE(is_nearest_root(n, static_cast<uint64_t>(root))) << "x " << x << " f " << f << " gave " << root;
    const long double exact = std::sqrt(static_cast<long double>(n));
    ASSERT_LE(std::fabs(static_cast<long double>(root) - exact), 0.5L + 1e-6L) << "x " << x << " f " << f;
}

// Values whose shifted form sits on, or one step beside, an exact square
// and a rounding boundary m^2 + m, where an estimate is most easily wrong.
std::vector<int32_t> near_squares(int f, uint32_t seed) {
    const uint64_t max_n = uint64_t{0x7fffffff} << f;
    const auto max_root = static_cast<uint64_t>(std::sqrt(static_cast<long double>(max_n)));
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<uint64_t> root(1, max_root);
    std::vector<int32_t> values;
    for (int i = 0; i < 400; ++i) {
        const uint64_t m = root(random);
        for (uint64_t n : {m * m, m * m + m}) {
            const uint64_t x0 = n >> f;
            for (uint64_t x = x0 == 0 ? 0 : x0 - 1; x <= x0 + 1; ++x)
                if (x <= 0x7fffffff)
                    values.push_back(static_cast<int32_t>(x));
        }
    }
    return values;
}

TEST(FixedSquareRoot, IsCorrectlyRoundedForEveryFormat) {
    for (int f = 0; f <= 30; ++f) {
        for (int32_t x : test::sampled_int32(static_cast<uint32_t>(f), 3000, false))
            expect_correctly_rounded(x, f);
        for (int32_t x : near_squares(f, static_cast<uint32_t>(f) + 100))
            expect_correctly_rounded(x, f);
    }
}

TEST(FixedSquareRoot, KnownValues) {
    struct Case {
        int32_t x;
        int f;
        int32_t root;
    };
    const Case cases[] = {
        {0, 16, 0},
        {4 << 16, 16, 2 << 16},
        {1 << 14, 16, 1 << 15},       // sqrt(0.25) = 0.5
        {2, 0, 1},                    // 1.414 rounds down
        {3, 0, 2},                    // 1.732 rounds up
        {0x7fffffff, 0, 46341},       // 46340.95
        {0x7fffffff, 30, 1518500250}, // sqrt(2 - 2^-30) * 2^30 = 1518500249.6
        {1, 30, 32768},               // sqrt(2^-30) = 2^-15
    };
    for (const Case &c : cases)
        EXPECT_EQ(fx_sqrtx(c.x, c.f), c.root) << "x " << c.x << " f " << c.f;
}

TEST(FixedSquareRoot, NegativeInputGivesZero) {
    EXPECT_EQ(fx_sqrtx(-1, 16), 0);
    EXPECT_EQ(fx_sqrtx(INT32_MIN, 0), 0);
}

} // namespace
} // namespace lc
