/*
 * Builds the worked example twice: as global library state for the public functions, and as a
 * GeometryParameters value for functions that take their inputs explicitly. Construction and
 * destruction both reset the globals, so no test sees what another left behind.
 */
#include "geometry_fixture.hpp"

#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

namespace lc::test {

GeometryTest::GeometryTest() {
    reset_state();
    // The format must be set before the optical axis, which is scaled by the format in force at
    // that moment.
    lens_state.math_frac_bits = 16;
    set_optical_axis(960, 540);
    set_coefficients(worked_coefficients);
    lens_correction_init_table(1920, 1080);
}

GeometryTest::~GeometryTest() { reset_state(); }

void GeometryTest::reset_state() {
    lens_state = LensCorrectionState{};
    // corner_fit_factor lives outside lens_state, so assigning a fresh state doesn't restore it.
    reset_corner_fit_factor();
}

void GeometryTest::set_coefficients(const CoefficientSet &current, const CoefficientSet &automatic) {
    const int32_t values[4] = {current.c1, current.c2, current.c3, current.c4};
    const int32_t autos[4] = {automatic.c1, automatic.c2, automatic.c3, automatic.c4};
    // Clearing before the resize gives four new elements, so fields not set below don't carry over
    // from an earlier set.
    lens_state.coefficients.clear();
    lens_state.coefficients.resize(4);
    for (int i = 0; i < 4; ++i) {
        lens_state.coefficients[i].value = values[i];
        lens_state.coefficients[i].auto_value = autos[i];
    }
    lens_state.coefficient_count = 4;
}

GeometryParameters GeometryTest::worked_parameters() {
    GeometryParameters p;
    p.frame.frac_bits = 16;
    p = with_table_size(with_axis(p, 960, 540), 1920, 1080);
    p.current = worked_coefficients;
    p.automatic = worked_coefficients;
    p.has_coefficients = true;
    return p;
}

GeometryParameters GeometryTest::with_axis(GeometryParameters p, int32_t x, int32_t y) {
    // Multiplying by the power of two also handles negative pixels, for which a left shift isn't
    // defined before C++20. The product must fit in 32 bits: at F 16, up to 32767.
    p.frame.axis_x = x * (1 << p.frame.frac_bits);
    p.frame.axis_y = y * (1 << p.frame.frac_bits);
    return p;
}

void GeometryTest::set_optical_axis(int32_t x, int32_t y) {
    lens_state.optical_axis_x = x * (1 << lens_state.math_frac_bits);
    lens_state.optical_axis_y = y * (1 << lens_state.math_frac_bits);
}

} // namespace lc::test
