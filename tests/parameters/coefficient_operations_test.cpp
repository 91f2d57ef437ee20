/*
 * Checks how the library's C calls set, read and reset the coefficients, following a value from
 * the call into the state and on to the configuration file. The Coefficients tests start from a
 * loaded sample configuration; NotInitialised makes such calls with nothing loaded. Current and
 * automatic values are separate fields, and only the current ones reach the file. Many expected
 * values are given as Q(16) integers, since a double is rounded to a multiple of 1/65536 when
 * stored. Indices count from 0, so index 1 is c2.
 */
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lc {
namespace {

using test::sample_configuration;
using test::with_key;

// Coefficient 1 (c1) is read-only; c2 to c4 accept -1 .. 1.
class Coefficients : public test::LibraryTest {
  protected:
    void SetUp() override { init_with(sample_configuration); }
};

// A stored value of Q(16) as the getters return it.
constexpr double q16(int32_t stored) { return stored / 65536.0; }

TEST_F(Coefficients, AcceptedValuesAreStoredInFixedPointAndWritten) {
    const uint32_t indices[] = {1, 2, 3};
    const double values[] = {0.25, 0.1, -0.1};
    ASSERT_EQ(lens_correction_set_coefficients(3, indices, values), 0);
    // 0.25 is exactly 16384 / 65536, so it is written as given. 0.1 * 65536 = 6553.6 rounds to
    // 6554, which reads back as 0.100006103515625; the file gets that rounded value for c4 too,
    // not the -0.1 of the call.
    EXPECT_EQ(test::current_coefficient(1), q16(1 << 14));
    EXPECT_EQ(test::current_coefficient(2), q16(6554));
    EXPECT_EQ(test::current_coefficient(3), q16(-6554));
    EXPECT_EQ(key_on_disk("Coefficients", "c2"), "0.25");
    EXPECT_EQ(key_on_disk("Coefficients", "c4"), "-0.100006103515625");

    double read[3];
    ASSERT_EQ(lens_correction_get_coefficients(3, indices, read), 0);
    EXPECT_EQ(read[0], 0.25);
    EXPECT_EQ(read[1], 0.100006103515625);
}

// A refused value still returns 0, so a caller learns of the refusal only by reading back. The
// read-only case uses 1.5, which lies under the maximum of 2.0 reported for coefficient 0, so the
// upper bound cannot be what refuses it.
TEST_F(Coefficients, RefusedValuesAreSkippedWithoutAnError) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        uint32_t index;
        double value;
        int32_t stored;
    } cases[] = {
        {1, 1.5, 0},        // above the maximum
        {1, -1.0000001, 0}, // below the minimum
        {1, nan, 0},        // never within bounds
        {0, 1.5, 1 << 16},  // read-only
        {2, 1.0, 1 << 16},  // the bounds are included
        {3, -1.0, -(1 << 16)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lens_correction_set_coefficients(1, &c.index, &c.value), 0) << c.value;
        EXPECT_EQ(test::current_coefficient(c.index), q16(c.stored)) << c.index << " " << c.value;
    }
}

TEST_F(Coefficients, BadIndexRefusesTheWholeCallBeforeAnyChange) {
    // Index 4 is one past the last coefficient. The valid index comes first, so a setter that
    // stored values while still checking indices would leave 0.5 in coefficient 1.
    const uint32_t indices[] = {1, 4};
    const double values[] = {0.5, 0.5};
    const std::string before = configuration_on_disk();
    EXPECT_EQ(lens_correction_set_coefficients(2, indices, values), -1);
    EXPECT_EQ(lens_correction_set_auto_coefficients(2, indices, values), -1);
    EXPECT_EQ(test::current_coefficient(1), 0.0);
    EXPECT_EQ(test::automatic_coefficient(1), 0.0);
    EXPECT_EQ(configuration_on_disk(), before);

    double read[2];
    EXPECT_EQ(lens_correction_get_coefficients(2, indices, read), -1);
    EXPECT_EQ(lens_correction_get_auto_coefficients(2, indices, read), -1);
}

TEST_F(Coefficients, OnlyARealChangeResetsTheFitLimit) {
    const uint32_t index = 2;
    // Any value other than 1.0 serves as a marker here: a reset puts the factor back to 1.0, so
    // 0.5 surviving a call shows that none took place. The comparison is between stored integers,
    // not the doubles passed in.
    corner_fit_factor = 0.5;
    const double same = 0.1 + 1e-7; // rounds to the stored 6554
    ASSERT_EQ(lens_correction_set_coefficients(1, &index, &same), 0);
    EXPECT_EQ(corner_fit_factor, 0.5);
    ASSERT_EQ(lens_correction_set_auto_coefficients(1, &index, &same), 0);
    EXPECT_EQ(corner_fit_factor, 1.0) << "the automatic value was 0";

    corner_fit_factor = 0.5;
    const double other = 0.2;
    ASSERT_EQ(lens_correction_set_coefficients(1, &index, &other), 0);
    EXPECT_EQ(corner_fit_factor, 1.0);
}

TEST_F(Coefficients, EveryCallWritesTheConfigurationEvenWithoutAChange) {
    // The file is edited behind the loaded state. Writing has to start from the file as it is now,
    // and replace only values that differ once rounded: c3 still stores 6554, so its text stays
    // 0.1 instead of becoming 0.100006103515625.
    root.write_configuration(with_key(sample_configuration, "Vendor", "Edited", "1"));
    ASSERT_EQ(lens_correction_set_coefficients(0, nullptr, nullptr), 0);
    EXPECT_EQ(key_on_disk("Vendor", "Edited"), "1") << "an edit made since the load stays";
    EXPECT_EQ(key_on_disk("Coefficients", "c3"), "0.1") << "the stored value keeps its spelling";
}

TEST_F(Coefficients, AutomaticValuesAreNeverWritten) {
    const uint32_t index = 1;
    const double value = 0.75;
    const std::string before = configuration_on_disk();
    ASSERT_EQ(lens_correction_set_auto_coefficients(1, &index, &value), 0);
    EXPECT_EQ(test::automatic_coefficient(1), 0.75);
    EXPECT_EQ(test::current_coefficient(1), 0.0);
    EXPECT_EQ(configuration_on_disk(), before);
    double read = 0;
    ASSERT_EQ(lens_correction_get_auto_coefficients(1, &index, &read), 0);
    EXPECT_EQ(read, 0.75);
    EXPECT_EQ(lens_correction_set_auto_coefficients(0, nullptr, nullptr), 0);
}

TEST_F(Coefficients, LaterValueOfARepeatedIndexWins) {
    const uint32_t indices[] = {2, 2};
    const double values[] = {0.5, -0.5};
    ASSERT_EQ(lens_correction_set_coefficients(2, indices, values), 0);
    EXPECT_EQ(test::current_coefficient(2), -0.5);
}

TEST_F(Coefficients, DefaultsGoIntoBothFieldsReadOnlyIncluded) {
    // Set directly in the state, because the setter skips this read-only coefficient; the defaults
    // must bring it back to 1 << 16.
    lens_state.coefficients[0].value = 0;
    corner_fit_factor = 0.5;
    ASSERT_EQ(lens_correction_set_default_coefficients(), 0);
    const int32_t defaults[] = {1 << 16, 0, 3277, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(test::current_coefficient(i), q16(defaults[i])) << i;
        EXPECT_EQ(test::automatic_coefficient(i), q16(defaults[i])) << i;
    }
    // Unlike a change through the setters, going to the defaults leaves the factor alone, although
    // c3 went from 6554 to 3277 (0.05 * 65536 = 3276.8).
    EXPECT_EQ(corner_fit_factor, 0.5);
    EXPECT_EQ(key_on_disk("Coefficients", "c3"), "0.0500030517578125");
}

TEST_F(Coefficients, GettersTakeTheFirstCoefficientsWithoutIndices) {
    double read[2] = {};
    ASSERT_EQ(lens_correction_get_coefficients(2, nullptr, read), 0);
    EXPECT_EQ(read[0], 1.0);
    EXPECT_EQ(read[1], 0.0);
    // The array holds two values, so a count of 5 must be refused before anything is copied. A
    // count of 0 is an error for the getter, whereas the setters accept it.
    EXPECT_EQ(lens_correction_get_coefficients(5, nullptr, read), -1);
    EXPECT_EQ(lens_correction_get_coefficients(0, nullptr, read), -1);
    EXPECT_EQ(lens_correction_get_coefficients(1, nullptr, nullptr), -1);
    EXPECT_EQ(lens_correction_get_number_coefficients(), 4u);
}

TEST_F(Coefficients, ControlDataIsCopiedOnePerCoefficient) {
    CoefficientControlData records[4] = {};
    ASSERT_EQ(lens_correction_get_coefficient_control_data(records, 4), 0);
    EXPECT_EQ(records[0].read_only, 1);
    EXPECT_EQ(records[0].max_value, 2.0);
    EXPECT_EQ(records[2].default_value, 0.05);
    EXPECT_EQ(records[3].min_value, -1.0);
    EXPECT_EQ(records[3].resolution, 0.001);

    // The count has to match the number of coefficients exactly; a shorter array is refused, not
    // filled in part.
    EXPECT_EQ(lens_correction_get_coefficient_control_data(records, 3), -1);
    EXPECT_TRUE(log.contains(LOG_ERR, "Coefficient control data-array must contain one element per coefficient"));
}

class NotInitialised : public test::LibraryTest {};

TEST_F(NotInitialised, CoefficientsNothingCrashesAndSettersFail) {
    const uint32_t index = 0;
    double value = 0.5;
    EXPECT_EQ(lens_correction_get_number_coefficients(), 0u);
    EXPECT_EQ(lens_correction_set_coefficients(1, &index, &value), -1);
    // An empty call succeeds once a configuration is loaded, so the failure here comes from the
    // missing initialisation alone.
    EXPECT_EQ(lens_correction_set_coefficients(0, nullptr, nullptr), -1);
    EXPECT_EQ(lens_correction_set_auto_coefficients(0, nullptr, nullptr), -1);
    EXPECT_EQ(lens_correction_set_default_coefficients(), -1);
    EXPECT_EQ(lens_correction_get_coefficients(1, &index, &value), -1);
    EXPECT_EQ(lens_correction_get_auto_coefficients(1, nullptr, &value), -1);
    // With no coefficients loaded, a count of 0 is the exact match, so this call succeeds and the
    // null array is not touched.
    EXPECT_EQ(lens_correction_get_coefficient_control_data(nullptr, 0), 0);
}

} // namespace
} // namespace lc
