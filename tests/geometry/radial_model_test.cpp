#include "exports/camera_parameters.hpp"
#include "geometry/radial_model.hpp"
#include "geometry_fixture.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace lc {
namespace {

using test::identity_coefficients;
using test::worked_coefficients;

constexpr int32_t one = 65536;

// The model's frame and the fit limit as explicit values; each evaluation
// carries the limit it leaves on to the next, as a process would.
class RadialModel : public test::GeometryTest {
  protected:
    std::pair<int32_t, int32_t> mapped(const CoefficientSet &c, int32_t x, int32_t y, int32_t scale = one) {
        const MappedPixel m = apply_radial_model({c, scale, frame}, limit, x, y);
        limit = m.fit_limit;
        return {m.x, m.y};
    }
    void set_axis(int32_t x, int32_t y) { frame = with_axis(worked_parameters(), x, y).frame; }

    ModelFrame frame = worked_parameters().frame;
    double limit = 1.0;
};

TEST_F(RadialModel, WorkedExample) {
    EXPECT_EQ(model_polynomial(worked_coefficients, 32768, 16), 67175);
    EXPECT_EQ(mapped(worked_coefficients, 1230, 540), std::make_pair(1236, 540));
}

TEST_F(RadialModel, IdentityCoefficientsKeepEveryPixel) {
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {1230, 540}, {1919, 1079}, {-40, 2000}, {960, 540}})
        EXPECT_EQ(mapped(identity_coefficients, x, y), std::make_pair(x, y)) << x << ", " << y;
}

TEST_F(RadialModel, PixelZeroZeroAloneSetsTheCornerFitFactor) {
    // The worked polynomial at the corner, radius sqrt(960^2 + 540^2) / 540.
    mapped(worked_coefficients, 1, 0);
    mapped(worked_coefficients, 0, 1);
    EXPECT_EQ(limit, 1.0);
    mapped(worked_coefficients, 0, 0);
    EXPECT_EQ(limit, 0.7061767578125); // 46280 / 65536
    mapped(worked_coefficients, 1230, 540);
    EXPECT_EQ(limit, 0.7061767578125);
}

// k = 2.0 everywhere: above the limit 0.5 set at the corner, so the factor
// becomes k * 0.5 = 1.0 (the smaller of the two, 0.5, would move pixels).
TEST_F(RadialModel, FactorAboveTheFitLimitIsScaledByIt) {
    const CoefficientSet doubling{2 * one, 0, 0, 0};
    EXPECT_EQ(mapped(doubling, 1230, 540), std::make_pair(1500, 540)); // limit 1.0 still
    EXPECT_EQ(mapped(doubling, 0, 0), std::make_pair(0, 0));
    EXPECT_EQ(limit, 0.5);
    EXPECT_EQ(mapped(doubling, 1230, 540), std::make_pair(1230, 540));
    EXPECT_EQ(mapped(doubling, 100, 100), std::make_pair(100, 100));
}

TEST_F(RadialModel, FactorBelowTheFitLimitIsKept) {
    const CoefficientSet halving{one / 2, 0, 0, 0};
    EXPECT_EQ(mapped(halving, 0, 0), std::make_pair(480, 270));
    EXPECT_EQ(limit, 2.0);
    EXPECT_EQ(mapped(halving, 1230, 540), std::make_pair(1095, 540));
}

TEST_F(RadialModel, NegativeOrZeroPolynomialIsMadeUsable) {
    EXPECT_EQ(mapped(CoefficientSet{-2 * one, 0, 0, 0}, 1230, 540), std::make_pair(1500, 540));
    EXPECT_EQ(mapped(CoefficientSet{0, 0, 0, 0}, 1230, 540), std::make_pair(1230, 540));
    EXPECT_EQ(mapped(CoefficientSet{0, 0, 0, 0}, 0, 0), std::make_pair(0, 0));
    EXPECT_EQ(limit, 1.0);
}

TEST_F(RadialModel, OutputsAreFloored) {
    const CoefficientSet halving{one / 2, 0, 0, 0};
    set_axis(1, 0);
    EXPECT_EQ(mapped(halving, -2, 0).first, -1); // 1 + (-3) * 0.5 = -0.5
    set_axis(0, 0);
    EXPECT_EQ(mapped(halving, 21, 0).first, 10); // 10.5
    EXPECT_EQ(mapped(halving, -21, 0).first, -11);
}

TEST_F(RadialModel, ScaleMultipliesTheOffset) {
    EXPECT_EQ(mapped(identity_coefficients, 1230, 700, one / 2), std::make_pair(1095, 620));
    // The worked model with its own crop factor (60407): pixel (1230, 540).
    EXPECT_EQ(mapped(worked_coefficients, 1230, 540, 60407), std::make_pair(1214, 540));
}

TEST_F(RadialModel, MissingCoefficientTermsCountAsZero) {
    // A smaller configuration after a larger one may leave old values in
    // the entries past the declared count.
    lens_state.coefficients[2].value = 99999;
    lens_state.coefficient_count = 2;
    EXPECT_EQ(camera_geometry_parameters().current.c3, 0);
    EXPECT_EQ(camera_geometry_parameters().current.c1, one);
    lens_state.coefficients.clear();
    EXPECT_EQ(camera_geometry_parameters().current.c1, 0);
}

} // namespace
} // namespace lc
