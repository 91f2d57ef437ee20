/*
 * Checks that both 32-entry tables hold 2^-f exactly, since ldexp reaches these powers of two
 * without rounding.
 */
#include "fixmath/fixmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lc {
namespace {

TEST(ConversionTables, EntryIsExactlyTwoToTheMinusIndex) {
    for (int f = 0; f < 32; ++f) {
        EXPECT_EQ(fx_xtod_tab[f], std::ldexp(1.0, -f)) << f;
        EXPECT_EQ(fx_xtof_tab[f], std::ldexp(1.0f, -f)) << f;
    }
}

} // namespace
} // namespace lc
