#include "geometry/corner_fit_factor.hpp"
#include "geometry/crop_factor.hpp"
#include "geometry_fixture.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lc {
namespace {

using test::identity_coefficients;
using test::worked_coefficients;

class CropFactor : public test::GeometryTest {};

TEST_F(CropFactor, WorkedExamples) {
    struct Case {
        int32_t alignment;
        CoefficientSet coefficients;
        int32_t radius;
        int32_t scale;
    };
    const Case cases[] = {
        {0, worked_coefficients, 65536, 60407},         // top edge distance
        {65536, worked_coefficients, 116508, 53971},    // left edge distance, 960 / 540
        {0, CoefficientSet{65536, 0, -6554, 0}, 65536, 75570},
    };
    for (const Case &c : cases) {
        lens_state.alignment = c.alignment;
        EXPECT_EQ(alignment_radius(), c.radius);
        EXPECT_EQ(calculate_crop_factor(c.coefficients), c.scale) << "alignment " << c.alignment;
    }
}

TEST_F(CropFactor, AlignmentInterpolatesTheRadius) {
    lens_state.alignment = 32768;
    EXPECT_EQ(alignment_radius(), 91022); // 750 / 540
    set_optical_axis(960, 300);
    lens_state.alignment = 0;
    EXPECT_EQ(alignment_radius(), 36409); // 300 / 540
}

TEST_F(CropFactor, IdentityNeedsNoScale) {
    EXPECT_EQ(calculate_crop_factor(identity_coefficients), 65536);
    lens_state.alignment = 65536;
    EXPECT_EQ(calculate_crop_factor(identity_coefficients), 65536);
}

TEST_F(CropFactor, ZeroRadiusOrNoTableSizeGivesOne) {
    set_optical_axis(960, 0);
    EXPECT_EQ(calculate_crop_factor(worked_coefficients), 65536);
    set_optical_axis(960, 540);
    lens_correction_init_table(0, 0);
    EXPECT_EQ(calculate_crop_factor(worked_coefficients), 65536);
}

TEST_F(CropFactor, ZeroMappedRadiusStopsTheIteration) {
    EXPECT_EQ(calculate_crop_factor(CoefficientSet{0, 0, 0, 0}), 65536);
}

TEST_F(CropFactor, FromDoublesInSinglePrecision) {
    EXPECT_EQ(lens_correction_calculate_crop_factor(1.0, 0, 0.1, 0), 0.9217376708984375);
    lens_state.alignment = 65536;
    EXPECT_EQ(lens_correction_calculate_crop_factor(1.0, 0, 0.1, 0), 0.8235321044921875);
    EXPECT_EQ(lens_correction_calculate_crop_factor(1.0, 0, 0, 0), 1.0);
    EXPECT_EQ(corner_fit_factor, 1.0);
}

TEST_F(CropFactor, FromDoublesIsDefinedForAnyInput) {
    EXPECT_EQ(lens_correction_calculate_crop_factor(NAN, NAN, NAN, NAN), 1.0);
    EXPECT_TRUE(std::isfinite(lens_correction_calculate_crop_factor(INFINITY, -INFINITY, 1e300, -1e300)));
    lens_correction_init_table(0, 0);
    EXPECT_EQ(lens_correction_calculate_crop_factor(1.0, 0, 0.1, 0), 1.0);
}

} // namespace
} // namespace lc
