/*
 * Checks how the horizontal and vertical fields of view, in degrees, shrink under the lens
 * correction. Mode 2 is the one that computes: it maps the left and top edge points through the
 * automatic coefficient set and scales the tangent of each half angle by the share of the half
 * side that is left. The other modes tested hand the inputs back, with an error logged for all but
 * mode 0. A computed call can also lower the shared corner_fit_factor, which the fixture resets
 * between tests.
 */
#include "fixmath/q_format.hpp"
#include "geometry/radial_model.hpp"
#include "geometry_fixture.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace lc {
namespace {

using test::identity_coefficients;
using test::worked_coefficients;

// The radian constant in Q(16), 1144, is 1.4e-4 above pi/180, and the
// result is as much too wide; the rest is rounding to 2^-16.
double conversion_tolerance(double degrees) { return degrees * 2e-4 + 0.005; }

class CorrectedFov : public test::GeometryTest {
  protected:
    // The outputs start at -1, which is no valid angle, so a call that writes nothing can't pass
    // for one that returns its inputs.
    std::pair<double, double> fov(double h, double v) {
        std::pair<double, double> out{-1, -1};
        lens_correction_calculate_lens_corrected_fov(h, v, &out.first, &out.second);
        return out;
    }
};

TEST_F(CorrectedFov, ModeZeroReturnsTheInputs) {
    EXPECT_EQ(fov(92.5, 51.25), std::make_pair(92.5, 51.25));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(CorrectedFov, OtherModesReturnTheInputsAndSaySo) {
    lens_state.mode = 1;
    EXPECT_EQ(fov(92.5, 51.25), std::make_pair(92.5, 51.25));
    lens_state.mode = 7;
    EXPECT_EQ(fov(92.5, 51.25), std::make_pair(92.5, 51.25));
    EXPECT_TRUE(log.contains(LOG_ERR, "calculate_lens_corrected_fov: Not implemented for mode 1"));
    EXPECT_TRUE(log.contains(LOG_ERR, "calculate_lens_corrected_fov: Not implemented for mode 7"));
}

TEST_F(CorrectedFov, ConversionConstantsInSixteenFractionalBits) {
    // 0.0174532924 * 65536 = 1143.82 rounds to 1144, and 57.2957802 * 65536 = 3754936.25 rounds to
    // 3754936. The hexadecimal literals fix the constants to the bit.
    EXPECT_EQ(q_from_double(0x1.1df46ap-6, 16), 1144);
    EXPECT_EQ(q_from_double(0x1.ca5dc2p+5, 16), 3754936);
    EXPECT_EQ(0x1.1df46ap-6, 0.01745329238474369);
    EXPECT_EQ(0x1.ca5dc2p+5, 57.295780181884766);
}

TEST_F(CorrectedFov, ModeTwoWithIdentityKeepsTheAnglesUpToRounding) {
    lens_state.mode = 2;
    // The current set is given a real distortion on purpose: the angles stay as they are only if
    // mode 2 reads the automatic set.
    set_coefficients(worked_coefficients, identity_coefficients);
    for (auto [h, v] : {std::pair{90.0, 60.0}, {120.0, 67.5}, {30.0, 17.0}}) {
        const auto [out_h, out_v] = fov(h, v);
        EXPECT_NEAR(out_h, h, conversion_tolerance(h));
        EXPECT_NEAR(out_v, v, conversion_tolerance(v));
    }
}

// 2 atan(ratio tan(angle / 2)) in double, the ratio from the mapped left
// and top edge points, against the fixed-point result.
TEST_F(CorrectedFov, ModeTwoShrinksByTheShareOfTheHalfSideLeft) {
    lens_state.mode = 2;
    lens_state.alignment = 65536;
    set_coefficients(identity_coefficients, CoefficientSet{65536, 0, -13000, 0});
    // With this set the left edge point maps to x = -1113 (outside: the
    // angle stays), and the top one to y = 344.
    const auto [out_h, out_v] = fov(100.0, 60.0);
    EXPECT_NEAR(out_h, 100.0, conversion_tolerance(100.0));
    // The optical axis is 540 pixels below the top edge and the mapped point lies at 344, so 196 /
    // 540 = 0.363 of the half side is left. With tan(30 degrees) = 0.577 that makes about 23.67
    // degrees out of 60.
    const double ratio = (540.0 - 344.0) / 540.0;
    const double expected_v = 2 * std::atan(ratio * std::tan(30.0 * M_PI / 180)) * 180 / M_PI;
    EXPECT_NEAR(out_v, expected_v, conversion_tolerance(expected_v));
    EXPECT_LT(corner_fit_factor, 1.0);
}

TEST_F(CorrectedFov, ModeTwoKeepsAnAngleWhoseHalfHasNoCosine) {
    lens_state.mode = 2;
    set_coefficients(identity_coefficients);
    // Half of it is 102944 radians in Q(16), pi/2 to within rounding.
    const double near_straight = 11794600 / 65536.0;
    const auto [out_h, out_v] = fov(near_straight, 60.0);
    // fx_cosx(102944, 16) is 0, so the tangent can't be formed and the input comes back bit for
    // bit, hence the exact comparison. The vertical angle is still computed on its own.
    EXPECT_EQ(out_h, near_straight);
    EXPECT_NEAR(out_v, 60.0, conversion_tolerance(60.0));
}

TEST_F(CorrectedFov, ModeTwoWithoutUsableSizeOrConfigurationReturnsTheInputs) {
    lens_state.mode = 2;
    lens_correction_init_table(1, 1080);
    EXPECT_EQ(fov(90.0, 60.0), std::make_pair(90.0, 60.0));
    lens_correction_init_table(0, 0);
    EXPECT_EQ(fov(90.0, 60.0), std::make_pair(90.0, 60.0));
    // The usable size is restored first, so that the missing coefficients alone account for the
    // unchanged angles in the last call.
    lens_correction_init_table(1920, 1080);
    lens_state.coefficients.clear();
    lens_state.coefficient_count = 0;
    EXPECT_EQ(fov(90.0, 60.0), std::make_pair(90.0, 60.0));
    EXPECT_EQ(corner_fit_factor, 1.0);
}

// One null pointer is enough to reject the call: h keeps its 5 in either position, so the valid
// output isn't written either.
TEST_F(CorrectedFov, NullOutputIsLoggedAndNothingWritten) {
    double h = 5;
    lens_correction_calculate_lens_corrected_fov(90, 60, &h, nullptr);
    lens_correction_calculate_lens_corrected_fov(90, 60, nullptr, &h);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(log.count(LOG_ERR, "lens_correction_calculate_lens_corrected_fov: Received Null-pointer as input values"),
              2);
}

} // namespace
} // namespace lc
