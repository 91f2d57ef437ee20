/*
 * Checks the correction of single pixel positions. The radial model gives a mapped position m for
 * a pixel p, and the function returns its mirror image about p, 2p - m. Modes 0 and 1 use the
 * current coefficients without a crop factor, while mode 2 uses the automatic set with one. Asking
 * for pixel (0, 0) also updates corner_fit_factor, which scales the results of later calls, so the
 * order of calls within a test matters.
 */
#include "geometry_fixture.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace lc {
namespace {

using test::identity_coefficients;
using test::worked_coefficients;

class CorrectedPoint : public test::GeometryTest {};

std::pair<int32_t, int32_t> corrected(int32_t x, int32_t y) {
    // A start value far outside the image shows up at once if the call leaves an output unwritten.
    std::pair<int32_t, int32_t> out{-99999, -99999};
    lens_correction_calculate_lens_corrected_point_i(x, y, &out.first, &out.second);
    return out;
}

TEST_F(CorrectedPoint, ReflectsTheModelsDisplacement) {
    // The pixel is 270 right of the axis, 0.5 in units of 540, so the polynomial is 1 + 0.1 * 0.25
    // = 1.025. That maps it to 960 + 276.75, whole pixel 1236, and 2 * 1230 - 1236 = 1224.
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1224, 540)); // model: (1236, 540)
    lens_state.mode = 1;
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1224, 540));
}

TEST_F(CorrectedPoint, ModeTwoUsesTheAutomaticSetAndItsCropFactor) {
    set_coefficients(identity_coefficients, worked_coefficients);
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1230, 540));
    lens_state.mode = 2;
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1246, 540)); // model: (1214, 540) at scale 60407
    EXPECT_EQ(corrected(1230, 700), std::make_pair(1244, 709));
}

TEST_F(CorrectedPoint, IdentityKeepsEveryPosition) {
    set_coefficients(identity_coefficients);
    for (auto [x, y] : {std::pair{0, 0}, {5, 1070}, {1919, 3}, {-7, -9}})
        EXPECT_EQ(corrected(x, y), std::make_pair(x, y));
}

TEST_F(CorrectedPoint, PixelZeroZeroChangesLaterResults) {
    corrected(0, 0);
    // The corner is 1101.5 pixels from the axis, 2.04 units, where the polynomial is about 1.416,
    // and 1 / 1.416 = 0.706. Below, the displacement 276.75 shrinks by it to 195.4, which gives
    // 1155.
    EXPECT_EQ(corner_fit_factor, 0.7061767578125);
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1305, 540)); // model: (1155, 540)
}

TEST_F(CorrectedPoint, NullOutputIsLoggedAndNothingWritten) {
    int32_t x = 7;
    lens_correction_calculate_lens_corrected_point_i(1230, 540, &x, nullptr);
    EXPECT_EQ(x, 7);
    int32_t y = 8;
    lens_correction_calculate_lens_corrected_point_i(1230, 540, nullptr, &y);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(
        log.count(LOG_ERR, "lens_correction_calculate_lens_corrected_point_i: Received Null-pointer as input values"),
        2);
}

TEST_F(CorrectedPoint, WithoutTableSizeOrConfigurationThePositionIsKept) {
    lens_correction_init_table(0, 0);
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1230, 540));
    // Pixel (0, 0) is tried as well because it is the one that updates corner_fit_factor, which
    // must still be 1.0 at the end.
    EXPECT_EQ(corrected(0, 0), std::make_pair(0, 0));
    lens_correction_init_table(1920, 1080);
    lens_state.coefficients.clear();
    lens_state.coefficient_count = 0;
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1230, 540));
    EXPECT_EQ(corrected(0, 0), std::make_pair(0, 0));
    EXPECT_EQ(corner_fit_factor, 1.0);
}

// At F 16 no side beyond 32767 pixels has a fixed-point form: the unit of
// distance wraps, and neither the point nor the crop factor is computed
// from it.
TEST_F(CorrectedPoint, SizesBeyondFixedPointKeepThePositionAndTheScale) {
    lens_correction_init_table(65535, 65535);
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1230, 540));
    EXPECT_EQ(lens_correction_calculate_crop_factor(1.0, 0, 0.1, 0), 1.0);
    lens_state.mode = 2;
    EXPECT_EQ(corrected(1230, 540), std::make_pair(1230, 540));
    EXPECT_EQ(corner_fit_factor, 1.0);
    // The largest size that has one is computed as usual.
    lens_correction_init_table(32767, 1080);
    // 32767 * 65536 = 2147418112 is just below 2^31. A result other than 1.0 shows that the size
    // check doesn't turn away the last size that fits.
    EXPECT_NE(lens_correction_calculate_crop_factor(1.0, 0, 0.1, 0), 1.0);
    lens_state.mode = 0;
    EXPECT_NE(corrected(1230, 540), std::make_pair(1230, 540));
}

} // namespace
} // namespace lc
