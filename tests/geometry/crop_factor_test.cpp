/*
 * Tests the crop factor: the scale at which the radial polynomial maps the scaled alignment radius
 * back onto that radius. Small helpers turn a GeometryParameters value into the radius and the
 * scale, with 65536 standing for 1.0 at 16 fractional bits. Calls to the exported functions depend
 * on lens_state instead, so a test writes its values there first. Further tests hold
 * crop_factor_of against an uncached computation and against the bare iteration.
 */
#include "exports/camera_parameters.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/crop_factor.hpp"
#include "geometry/radial_model.hpp"
#include "geometry_fixture.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace lc {
namespace {

using test::identity_coefficients;
using test::worked_coefficients;

class CropFactor : public test::GeometryTest {};

CropFactorInputs inputs_of(const GeometryParameters &p, const CoefficientSet &c) {
    return crop_factor_inputs(c, p.frame, p.alignment);
}

// The coefficients are left empty because the radius depends only on frame and alignment;
// IterationEndsWhereTheCropFactorDoes relies on that when it combines this radius with other sets.
int32_t radius_of(const GeometryParameters &p) { return alignment_radius(inputs_of(p, CoefficientSet{})); }

int32_t scale_of(const GeometryParameters &p, const CoefficientSet &c) { return crop_factor_of(p, c); }

int32_t between(std::mt19937 &random, int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
}

TEST_F(CropFactor, WorkedExamples) {
    struct Case {
        int32_t alignment;
        CoefficientSet coefficients;
        int32_t radius;
        int32_t scale;
    };
    // The first case in numbers: 60407 / 65536 is 0.9217, and 0.9217 * (1 + 0.1 * 0.9217^2) is
    // 1.0, the target radius. A negative C3 maps points inwards, so its scale lies above 1.0.
    const Case cases[] = {
        {0, worked_coefficients, 65536, 60407},      // top edge distance
        {65536, worked_coefficients, 116508, 53971}, // left edge distance, 960 / 540
        {0, CoefficientSet{65536, 0, -6554, 0}, 65536, 75570},
    };
    for (const Case &c : cases) {
        GeometryParameters p = worked_parameters();
        p.alignment = c.alignment;
        EXPECT_EQ(radius_of(p), c.radius);
        EXPECT_EQ(scale_of(p, c.coefficients), c.scale) << "alignment " << c.alignment;
    }
}

TEST_F(CropFactor, AlignmentInterpolatesTheRadius) {
    GeometryParameters p = worked_parameters();
    // Halfway between the top distance 540 and the left distance 960 lies 750; divided by half the
    // table height, 540, that is 1.3889, or 91022 in Q(16).
    p.alignment = 32768;
    EXPECT_EQ(radius_of(p), 91022); // 750 / 540
    p = with_axis(p, 960, 300);
    p.alignment = 0;
    EXPECT_EQ(radius_of(p), 36409); // 300 / 540
}

TEST_F(CropFactor, IdentityNeedsNoScale) {
    GeometryParameters p = worked_parameters();
    EXPECT_EQ(scale_of(p, identity_coefficients), 65536);
    p.alignment = 65536;
    EXPECT_EQ(scale_of(p, identity_coefficients), 65536);
}

TEST_F(CropFactor, ZeroRadiusOrNoTableSizeGivesOne) {
    // At alignment 0 only the vertical distance counts, so an axis at y 0 gives radius 0. The same
    // coefficients give 60407 in the unchanged worked example.
    EXPECT_EQ(scale_of(with_axis(worked_parameters(), 960, 0), worked_coefficients), 65536);
    EXPECT_EQ(scale_of(with_table_size(worked_parameters(), 0, 0), worked_coefficients), 65536);
}

TEST_F(CropFactor, ZeroMappedRadiusStopsTheIteration) {
    EXPECT_EQ(scale_of(worked_parameters(), CoefficientSet{0, 0, 0, 0}), 65536);
}

TEST_F(CropFactor, FromDoublesInSinglePrecision) {
    // Exact comparison works because the result is an integer over a power of two: 60407 / 65536
    // is 0.9217376708984375, which a double holds without rounding.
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

// The kept result must follow every value the iteration reads: after a
// change of any one of them, the crop factor and the mode-2 corrected point
// are what computing them anew gives.
TEST_F(CropFactor, KeptResultFollowsEveryInput) {
    struct Change {
        const char *input;
        void (*apply)(std::mt19937 &);
    };
    // The state is not reset between changes, so their order matters. Alignment precedes axis x
    // because at alignment 0, where the fixture starts, the horizontal distance has no weight and
    // the crop factor would not move. The format comes last because the values before it are drawn
    // for Q(16).
    const Change changes[] = {
        {"C1", [](std::mt19937 &r) { lens_state.coefficients[0].auto_value = 65536 + between(r, -3000, 3000); }},
        {"C2", [](std::mt19937 &r) { lens_state.coefficients[1].auto_value = between(r, -3000, 3000); }},
        {"C3", [](std::mt19937 &r) { lens_state.coefficients[2].auto_value = 6554 + between(r, -3000, 3000); }},
        {"C4", [](std::mt19937 &r) { lens_state.coefficients[3].auto_value = between(r, -3000, 3000); }},
        {"alignment", [](std::mt19937 &r) { lens_state.alignment = between(r, 0, 65536); }},
        {"axis x", [](std::mt19937 &r) { lens_state.optical_axis_x = between(r, 860 << 16, 1060 << 16); }},
        {"axis y", [](std::mt19937 &r) { lens_state.optical_axis_y = between(r, 440 << 16, 640 << 16); }},
        {"table size",
         [](std::mt19937 &r) { lens_correction_init_table(1920, static_cast<uint32_t>(between(r, 900, 1100))); }},
        {"format", [](std::mt19937 &r) { lens_state.math_frac_bits = between(r, 14, 18); }},
    };
    std::mt19937 random(20240613);
    lens_state.mode = 2;
    for (const Change &change : changes) {
        int changed = 0;
        for (int i = 0; i < 20; ++i) {
            const GeometryParameters was = camera_geometry_parameters();
            // Leaves a result for the old inputs behind, so that an input the cache failed to
            // compare would show up below as a stale scale.
            const int32_t before = scale_of(was, was.automatic);
            change.apply(random);
            const GeometryParameters p = camera_geometry_parameters();
            const int32_t scale = uncached_crop_factor(inputs_of(p, p.automatic));
            changed += scale != before ? 1 : 0;
            ASSERT_EQ(scale_of(p, p.automatic), scale) << change.input;

            const MappedPixel m = apply_radial_model({p.automatic, scale, p.frame}, corner_fit_factor, 1230, 700);
            const int32_t mx = m.x;
            const int32_t my = m.y;
            int32_t x = 0;
            int32_t y = 0;
            lens_correction_calculate_lens_corrected_point_i(1230, 700, &x, &y);
            // The corrected point is the mapped point mirrored about the input: were 1230 mapped
            // to 1240, the expected x would be 1220.
            ASSERT_EQ(x, 2 * 1230 - mx) << change.input;
            ASSERT_EQ(y, 2 * 700 - my) << change.input;
        }
        // A stale result passes unnoticed when the scale stays equal, so more than half of the 20
        // draws must change it.
        EXPECT_GT(changed, 10) << change.input << " seldom changes the crop factor; the test shows little";
    }
}

TEST_F(CropFactor, IterationCountsItsSteps) {
    struct Case {
        const char *name;
        CoefficientSet c;
        int32_t target;
        int frac_bits;
        int32_t scale;
        int replacements;
        CropFactorEnd end;
    };
    // The count is 0 where the starting scale 1.0 already fits or the iteration cannot proceed. In
    // the last case 256 is 1.0 in Q(8).
    const Case cases[] = {
        {"c3 0.1, alignment 0", {65536, 0, 6554, 0}, 65536, 16, 60407, 4, CropFactorEnd::converged},
        {"c3 0.1, alignment 1", {65536, 0, 6554, 0}, 116508, 16, 53971, 8, CropFactorEnd::converged},
        {"c3 -0.1, alignment 0", {65536, 0, -6554, 0}, 65536, 16, 75570, 5, CropFactorEnd::converged},
        {"identity", {65536, 0, 0, 0}, 65536, 16, 65536, 0, CropFactorEnd::converged},
        {"axis on the edge", {65536, 0, 6554, 0}, 0, 16, 65536, 0, CropFactorEnd::axis_on_edge},
        {"zero polynomial", {0, 0, 0, 0}, 65536, 16, 65536, 0, CropFactorEnd::mapped_radius_zero},
        // Below 12 fractional bits the tolerance is 0: even the identity runs out.
        {"identity at F 8", {256, 0, 0, 0}, 256, 8, 256, 100, CropFactorEnd::exhausted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CropFactorIteration iteration = iterate_crop_factor(c.c, c.target, c.frac_bits);
        EXPECT_EQ(iteration.scale, c.scale);
        EXPECT_EQ(iteration.replacements, c.replacements);
        EXPECT_EQ(iteration.end, c.end);
    }
}

TEST_F(CropFactor, IterationEndsWhereTheCropFactorDoes) {
    const CoefficientSet sets[] = {
        {65536, 0, 7864, -655},
        {65536, 0, 19661, -13107},
        {52429, 3277, -3277, 0},
        {98304, -6554, 0, 1311},
    };
    for (const int32_t alignment : {0, 32768, 65536})
        for (const auto &set : sets) {
            GeometryParameters p = worked_parameters();
            p.alignment = alignment;
            // The 16 must match the format of worked_parameters, or the two sides would compute in
            // different units.
            EXPECT_EQ(iterate_crop_factor(set, radius_of(p), 16).scale, scale_of(p, set))
                << "alignment " << alignment << ", c3 " << set.c3;
        }
}

} // namespace
} // namespace lc
