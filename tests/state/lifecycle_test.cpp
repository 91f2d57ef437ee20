#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "state/state.hpp"

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::sample_configuration;
using test::with_key;
using test::without_group;

class Lifecycle : public test::LibraryTest {};

const std::string first_start =
    with_key(sample_configuration, "SensorAnalysisReadStatus", "SensorAnalysisRead", "0");

TEST_F(Lifecycle, FirstStartTakesOverTheSensorAnalysisAxis) {
    root.write_sensor_analysis(962, 538, 1100);
    init_with(first_start);
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
    EXPECT_EQ(lens_state.optical_axis_y, 538 << 16);
    EXPECT_EQ(lens_state.sensor_analysis_read, 1);
    EXPECT_EQ(key_on_disk("SensorAnalysisReadStatus", "SensorAnalysisRead"), "1");
    EXPECT_EQ(key_on_disk("OpticalAxis", "x"), "962");
    EXPECT_EQ(key_on_disk("OpticalAxis", "y"), "538");
    EXPECT_EQ(key_on_disk("OpticalAxis", "r"), "1100");

    // The next start keeps the axis it finds in the file.
    lens_correction_free();
    root.write_sensor_analysis(100, 100, 100);
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
}

TEST_F(Lifecycle, FirstStartWithOffsetsTakesOverTheOffsetsOnly) {
    root.write_sensor_analysis(3, -4, 5);
    init_with(with_key(first_start, "OpticalAxis", "CfeValuesAreOffsets", "1"));
    EXPECT_EQ(lens_state.optical_axis_x, 960 << 16);
    EXPECT_EQ(lens_state.x_offset, 3);
    EXPECT_EQ(key_on_disk("OpticalAxis", "y_offset"), "-4");
}

TEST_F(Lifecycle, FirstStartWithoutSensorAnalysisFileStillRecordsIt) {
    init_with(first_start);
    EXPECT_TRUE(log.contains(LOG_INFO, "Could not read Cfe file"));
    EXPECT_EQ(key_on_disk("SensorAnalysisReadStatus", "SensorAnalysisRead"), "1");
}

TEST_F(Lifecycle, WithoutTheStatusGroupNothingIsTakenOver) {
    root.write_sensor_analysis(962, 538, 1100);
    init_with(sample_configuration);
    EXPECT_EQ(lens_state.optical_axis_x, 960 << 16);
    EXPECT_EQ(configuration_on_disk(), sample_configuration) << "no first start, no write";
}

TEST_F(Lifecycle, SecondInitDoesNotReload) {
    init_with(sample_configuration);
    root.write_configuration(with_key(sample_configuration, "Control", "Mode", "2"));
    EXPECT_EQ(lens_correction_init(), 0);
    EXPECT_EQ(lens_state.mode, 0);
    EXPECT_EQ(lens_correction_update(), 0);
    EXPECT_EQ(lens_state.mode, 2);
}

TEST_F(Lifecycle, FreeReleasesAndInitStartsOver) {
    init_with(sample_configuration);
    lens_state.force_bdc_off = 1;
    lens_correction_free();
    EXPECT_EQ(lens_state.initialized, 0);
    EXPECT_FALSE(lens_state.key_file);
    EXPECT_TRUE(lens_state.coefficients.empty());
    EXPECT_EQ(lens_correction_update(), -1);
    lens_correction_free(); // twice is harmless

    // The flag of the last load decides the block type of the next start.
    camera.image_control()->clear_calls();
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_TRUE(camera.image_control()->calls().empty());
}

TEST_F(Lifecycle, UpdateBeforeInitFailsWithoutLookingForTheFile) {
    EXPECT_EQ(lens_correction_update(), -1);
    EXPECT_TRUE(camera.device_info()->calls().empty());
}

TEST_F(Lifecycle, FailedInitReleasesWhatItAllocated) {
    init_with(with_key(sample_configuration, "Control", "Mode", "x"), -1);
    EXPECT_TRUE(lens_state.coefficients.empty());
    EXPECT_EQ(lens_state.coefficient_count, 0u);
    EXPECT_FALSE(lens_state.key_file);
    init_with(sample_configuration);
    EXPECT_EQ(lens_state.coefficient_count, 4u);
}

} // namespace
} // namespace lc
