/*
 * Checks how an optical axis is accepted, shifted by configured offsets, stored and written. The
 * setter tests the given centre against the table size, if one was set, then adds the offsets and
 * stores the sums in 1/65536 steps. A refused axis has to leave the stored one as it was, and a
 * read-only axis turns the setter into a successful call without effect.
 */
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace lc {
namespace {

using test::sample_configuration;
using test::with_key;

class OpticalAxis : public test::LibraryTest {
  protected:
    std::pair<int32_t, int32_t> axis() {
        int32_t x = -99, y = -99;
        lens_correction_get_optical_axis(&x, &y);
        return {x, y};
    }
};

TEST_F(OpticalAxis, RangeIsTestedAgainstTheTableSize) {
    init_with(sample_configuration);
    lens_correction_init_table(640, 480);
    // The centre must lie strictly above 0 and below the table size: 639 and 479 pass, while 640
    // and 480 do not. The radius may be 0 but not negative.
    const struct {
        int32_t x, y, r;
        int result;
    } cases[] = {
        {320, 240, 300, 0}, {0, 240, 300, -1},  {640, 240, 300, -1}, {320, 480, 300, -1},
        {639, 479, 0, 0},   {-5, 240, 300, -1}, {1, 1, -7, -1},      {1, 1, -1, -1},
    };
    for (const auto &c : cases) {
        log.clear();
        // Accepted cases change the axis for those after them, so a refusal is compared with the
        // state just before it.
        const auto before = axis();
        EXPECT_EQ(lens_correction_set_optical_axis(c.x, c.y, c.r), c.result) << c.x << "," << c.y;
        if (c.result == 0) {
            EXPECT_EQ(axis(), std::pair(c.x, c.y));
            EXPECT_EQ(lens_state.optical_axis_r, c.r * 65536);
            EXPECT_EQ(key_on_disk("OpticalAxis", "x"), std::to_string(c.x));
            EXPECT_EQ(key_on_disk("OpticalAxis", "r"), std::to_string(c.r));
        } else {
            EXPECT_EQ(axis(), before);
            EXPECT_TRUE(log.contains(LOG_ERR, "lens_correction_set_optical_axis: incorrect optical axis values\n"));
        }
    }
}

TEST_F(OpticalAxis, WithoutATableSizeAnyPositiveAxisPasses) {
    init_with(sample_configuration);
    EXPECT_EQ(lens_correction_set_optical_axis(5000, 7000, 1), 0);
    EXPECT_EQ(axis(), std::pair(5000, 7000));
    // The lower limit holds even without a table size, so x = 0 is still refused.
    EXPECT_EQ(lens_correction_set_optical_axis(0, 7000, 1), -1);
}

TEST_F(OpticalAxis, OffsetsAreAddedAfterTheRangeTest) {
    std::string config = with_key(sample_configuration, "OpticalAxis", "CfeValuesAreOffsets", "1");
    config = with_key(config, "OpticalAxis", "x_offset", "2");
    config = with_key(config, "OpticalAxis", "y_offset", "-3");
    init_with(config);
    lens_correction_init_table(640, 480);
    // With the offsets 2 and -3, 320 becomes 322 and 240 becomes 237; the shifted values are
    // stored and written.
    ASSERT_EQ(lens_correction_set_optical_axis(320, 240, 300), 0);
    EXPECT_TRUE(log.contains(LOG_INFO, "lens_correction_set_optical_axis: optical axis set to 322x237:300\n"));
    EXPECT_EQ(axis(), std::pair(322, 237));
    EXPECT_EQ(key_on_disk("OpticalAxis", "y"), "237");
    // Inside the table before the offset, outside after it: accepted.
    ASSERT_EQ(lens_correction_set_optical_axis(639, 479, 0), 0);
    EXPECT_EQ(axis(), std::pair(641, 476));
    // The radius is judged as it is stored, with its offset.
    lens_state.r_offset = 5;
    // -5 + 5 gives a radius of 0, which passes, while -6 + 5 gives -1, which does not.
    EXPECT_EQ(lens_correction_set_optical_axis(320, 240, -5), 0);
    EXPECT_EQ(lens_correction_set_optical_axis(320, 240, -6), -1);
}

TEST_F(OpticalAxis, SumsThatFixedPointCannotHoldAreRefused) {
    std::string config = with_key(sample_configuration, "OpticalAxis", "CfeValuesAreOffsets", "1");
    config = with_key(config, "OpticalAxis", "x_offset", "2147483647");
    // Both sums are too large: 320 + 2147483647 exceeds 32 bits, and 300 + 40000 is 40300, above
    // the 32767 whole units that a signed 32-bit value in 1/65536 steps can hold.
    init_with(with_key(config, "OpticalAxis", "r_offset", "40000"));
    EXPECT_EQ(lens_correction_set_optical_axis(320, 240, 300), -1);
    EXPECT_TRUE(log.contains(LOG_ERR, "lens_correction_set_optical_axis: incorrect optical axis values\n"));
    EXPECT_EQ(axis(), std::pair(960, 540));
}

TEST_F(OpticalAxis, ReadOnlyAxisAcceptsAndIgnoresEverything) {
    init_with(with_key(sample_configuration, "OpticalAxis", "ReadOnly", "true"));
    const std::string before = configuration_on_disk();
    EXPECT_EQ(lens_correction_set_optical_axis(100, 100, 10), 0);
    // A centre of -1 would fail the range test, so the read-only test comes before it.
    EXPECT_EQ(lens_correction_set_optical_axis(-1, 0, 0), 0);
    EXPECT_EQ(axis(), std::pair(960, 540));
    EXPECT_EQ(configuration_on_disk(), before);
}

TEST_F(OpticalAxis, GetterFloorsAndIgnoresNullPointers) {
    init_with(sample_configuration);
    // This is -0.5 in fixed point. Rounding down gives -1, where truncation would give 0.
    lens_state.optical_axis_x = -(1 << 15);
    EXPECT_EQ(axis().first, -1);
    int32_t x = 7;
    // One null pointer is enough to make the getter write nothing, so the 7 survives with x passed
    // in either position.
    lens_correction_get_optical_axis(&x, nullptr);
    lens_correction_get_optical_axis(nullptr, &x);
    EXPECT_EQ(x, 7);
}

} // namespace
} // namespace lc
