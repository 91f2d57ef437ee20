// The library state set directly, without a configuration file: the
// parameters of the model's worked example unless a test changes them.
// The state and corner_fit_factor are reset before and after each test.
#pragma once

#include "geometry/coefficient_set.hpp"
#include "geometry/correction_model.hpp"
#include "harness/log_capture.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace lc::test {

// C1 = 1.0, C3 = 6554 (about 0.1) in Q(16).
inline constexpr CoefficientSet worked_coefficients{65536, 0, 6554, 0};
inline constexpr CoefficientSet identity_coefficients{65536, 0, 0, 0};

class GeometryTest : public ::testing::Test {
  protected:
    // F = 16, table size 1920 x 1080, optical axis (960, 540), alignment 0,
    // mode 0, hw_frac_bits 0, the worked coefficients as current and
    // automatic set.
    GeometryTest();
    ~GeometryTest() override;

    static void set_coefficients(const CoefficientSet &current, const CoefficientSet &automatic);
    static void set_coefficients(const CoefficientSet &both) { set_coefficients(both, both); }
    // Whole pixels.
    static void set_optical_axis(int32_t x, int32_t y);
    static void reset_state();

    // The same worked example as an explicit value, for the geometry's own
    // functions, which read no state.
    static GeometryParameters worked_parameters();
    // `p` with the optical axis at (x, y), whole pixels.
    static GeometryParameters with_axis(GeometryParameters p, int32_t x, int32_t y);

    LogCapture log;
};

} // namespace lc::test
