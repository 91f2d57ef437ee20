/*
 * Runs the library's start, update and shutdown against files in a temporary root and compares
 * what it left in three places: the global lens_state, the configuration file on disk and the
 * captured log. A test puts the input files in place before it calls init_with, because a start
 * reads them once and a second init without a free in between reads nothing. Most of the cases
 * turn on the first start, where the sensor analysis axis replaces the configured one and the
 * configuration records that this has happened. The rest cover failed loads, which must leave the
 * state as it was, and paths holding something other than a plain small file.
 */
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "state/state.hpp"
#include "state/state_snapshot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace lc {
namespace {

using test::sample_configuration;
using test::with_key;
using test::without_group;

class Lifecycle : public test::LibraryTest {};

// The sample configuration has no status group, so with_key has to add it. The value 0 says that
// the sensor analysis has not been read yet, which is what makes a first start due.
const std::string first_start = with_key(sample_configuration, "SensorAnalysisReadStatus", "SensorAnalysisRead", "0");

TEST_F(Lifecycle, FirstStartTakesOverTheSensorAnalysisAxis) {
    root.write_sensor_analysis(962, 538, 1100);
    init_with(first_start);
    // The state holds the axis in 16.16 fixed point, 962 * 65536 = 63045632, while the
    // configuration file below holds the whole pixel, 962.
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
    EXPECT_EQ(lens_state.optical_axis_y, 538 << 16);
    EXPECT_EQ(lens_state.sensor_analysis_read, 1);
    EXPECT_EQ(lens_state.first_start, FirstStart::taken_over);
    // The record must reach the disk and not just the state: it is what the next process finds,
    // and without it each start would take the axis over again.
    EXPECT_EQ(key_on_disk("SensorAnalysisReadStatus", "SensorAnalysisRead"), "1");
    EXPECT_EQ(key_on_disk("OpticalAxis", "x"), "962");
    EXPECT_EQ(key_on_disk("OpticalAxis", "y"), "538");
    EXPECT_EQ(key_on_disk("OpticalAxis", "r"), "1100");

    // The next start keeps the axis it finds in the file.
    lens_correction_free();
    // The values differ from the first triple so that a second takeover would show. Init is called
    // directly because init_with would put the original configuration back over the one just
    // saved.
    root.write_sensor_analysis(100, 100, 100);
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
    EXPECT_EQ(lens_state.first_start, FirstStart::not_due);
}

TEST_F(Lifecycle, FirstStartWithOffsetsTakesOverTheOffsetsOnly) {
    root.write_sensor_analysis(3, -4, 5);
    // With CfeValuesAreOffsets set, the same three numbers are distances from the configured axis.
    // The axis itself therefore stays at 960, and a negative value such as -4 is valid input.
    init_with(with_key(first_start, "OpticalAxis", "CfeValuesAreOffsets", "1"));
    EXPECT_EQ(lens_state.optical_axis_x, 960 << 16);
    EXPECT_EQ(lens_state.x_offset, 3);
    EXPECT_EQ(key_on_disk("OpticalAxis", "y_offset"), "-4");
}

TEST_F(Lifecycle, FirstStartWithoutSensorAnalysisFileStillRecordsIt) {
    init_with(first_start);
    EXPECT_TRUE(log.contains(LOG_INFO, "Could not read Cfe file"));
    // A missing file counts as an answer: the status goes to 1 all the same, so later starts do
    // not wait for a sensor analysis. A refused axis is treated differently and leaves the status
    // at 0.
    EXPECT_EQ(lens_state.first_start, FirstStart::unavailable);
    EXPECT_EQ(key_on_disk("SensorAnalysisReadStatus", "SensorAnalysisRead"), "1");
}

TEST_F(Lifecycle, WithoutTheStatusGroupNothingIsTakenOver) {
    // A valid axis is available here, so the absent status group is the one thing that holds the
    // takeover back.
    root.write_sensor_analysis(962, 538, 1100);
    init_with(sample_configuration);
    EXPECT_EQ(lens_state.optical_axis_x, 960 << 16);
    EXPECT_EQ(lens_state.first_start, FirstStart::not_due);
    EXPECT_EQ(configuration_on_disk(), sample_configuration) << "no first start, no write";
}

TEST_F(Lifecycle, SecondInitDoesNotReload) {
    init_with(sample_configuration);
    // The file changes while the library is running. Init reports success but mode stays 0; update
    // is the call that reads the file again and brings in 2.
    root.write_configuration(with_key(sample_configuration, "Control", "Mode", "2"));
    EXPECT_EQ(lens_correction_init(), 0);
    EXPECT_EQ(lens_state.mode, 0);
    EXPECT_EQ(lens_correction_update(), 0);
    EXPECT_EQ(lens_state.mode, 2);
}

TEST_F(Lifecycle, FreeReleasesAndInitStartsOver) {
    init_with(sample_configuration);
    // Set by hand because this flag has to outlive the free. If free cleared it, the init at the
    // end would make calls to the image control service and the last check would fail.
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
    // An empty call list shows that update gave up on the missing init itself, before it asked the
    // device for anything, and did not fail later on a file it could not find.
    EXPECT_TRUE(camera.device_info()->calls().empty());
}

TEST_F(Lifecycle, FailedInitLeavesEverythingAsItWas) {
    init_with(sample_configuration);
    // A table is set up and the state freed before the snapshot, so the comparison also covers
    // whatever an earlier run leaves behind, not just a state that was never used.
    lens_correction_init_table(1920, 1080);
    lens_correction_free();
    const std::string before = test::state_snapshot();
    // Fields the load reads before the failure, with values of their own.
    std::string broken = with_key(sample_configuration, "Fixmath", "MathFracBits", "20");
    broken = with_key(broken, "Alignment", "CropFactor", "0.25");
    // Passing nullptr removes the key. The load fails on the missing ReadOnly after it has read
    // the changed values above, so a load that wrote straight into lens_state would show them in
    // the snapshot.
    init_with(with_key(broken, "OpticalAxis", "ReadOnly", nullptr), -1);
    EXPECT_EQ(test::state_snapshot(), before);
    EXPECT_TRUE(lens_state.coefficients.empty());
    EXPECT_FALSE(lens_state.key_file);
    init_with(sample_configuration);
    EXPECT_EQ(lens_state.coefficient_count, 4u);
}

// Erased flash reads as -1; 40000 pixels have no 16.16 form.
class RefusedSensorAnalysisAxis : public Lifecycle, public ::testing::WithParamInterface<std::array<int32_t, 3>> {};

// Refusal is all or nothing: one bad value keeps the other two out as well. As the file is left
// untouched, with its status still 0, the first start remains due and the second half of the test
// can complete it.
TEST_P(RefusedSensorAnalysisAxis, IsNotTakenOverAndLeavesTheFirstStartForLater) {
    const auto [x, y, r] = GetParam();
    root.write_sensor_analysis(x, y, r);
    init_with(first_start);
    EXPECT_TRUE(log.contains(LOG_ERR, "read_optical_axis_cfe: incorrect optical axis values\n"))
        << test::describe(log.entries());
    EXPECT_EQ(lens_state.optical_axis_x, 960 << 16);
    EXPECT_EQ(lens_state.optical_axis_r, 1100 << 16);
    EXPECT_EQ(lens_state.sensor_analysis_read, 0);
    EXPECT_EQ(lens_state.first_start, FirstStart::refused);
    EXPECT_EQ(configuration_on_disk(), first_start) << "nothing is written";

    // A corrected sensor analysis is taken over at the next start.
    lens_correction_free();
    root.write_sensor_analysis(962, 538, 1100);
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
    EXPECT_EQ(key_on_disk("SensorAnalysisReadStatus", "SensorAnalysisRead"), "1");
}

// The first three cases break x, y and r one at a time with the other two valid, so a check
// missing for one of them is noticed. A signed 16.16 number holds whole values from -32768 to
// 32767: 40000 * 65536 = 2621440000 is above the 32-bit maximum of 2147483647.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedSensorAnalysisAxis,
                         ::testing::Values(std::array<int32_t, 3>{40000, 540, 1100},
                                           std::array<int32_t, 3>{960, -40000, 1100},
                                           std::array<int32_t, 3>{960, 540, 1000000000},
                                           std::array<int32_t, 3>{-1, -1, -1}));

TEST_F(Lifecycle, SensorAnalysisAxisWithoutAnOpticalAxisGroupIsRefusedToo) {
    root.write_sensor_analysis(40000, 540, 1100);
    // With no configured axis the library turns to the sensor analysis even though no first start
    // is due. When that is refused too, no axis is left and init has to fail, unlike the cases
    // above, which fall back to the configured 960.
    init_with(without_group(sample_configuration, "OpticalAxis"), -1);
    EXPECT_TRUE(log.contains(LOG_ERR, "read_optical_axis_cfe: incorrect optical axis values\n"));
    EXPECT_TRUE(log.contains(LOG_ERR, "Could not find any information about optical axis"));
}

// What sits at the paths of the files the library reads cannot make it
// block or read without end: a FIFO without a writer, a device, a huge
// sparse file.
TEST_F(Lifecycle, SpecialAndHugeFilesAreRefusedWithoutBlocking) {
    const std::string configuration = root.under(root.configuration_path());
    const std::string product_info = root.under("/usr/share/product-info/product_info.conf");
    const std::string sensor_analysis = root.under("/lib/persistent/usr/share/sensor_analysis/cfe.dat");
    // The old file goes first because mkfifo fails on a path that exists. The result tells whether
    // the FIFO was made; otherwise a test could pass on the regular file still there.
    const auto replace_by_fifo = [](const std::string &path) {
        unlink(path.c_str());
        return mkfifo(path.c_str(), 0644) == 0;
    };
    root.write_configuration(sample_configuration);

    // A plain open of a FIFO for reading waits until a writer opens it, and there is none here.
    // That init returns at all is therefore part of what is tested.
    ASSERT_TRUE(replace_by_fifo(configuration));
    EXPECT_EQ(lens_correction_init(), -1);
    EXPECT_TRUE(log.contains(LOG_ERR, "Failed to load key file. Reason: '" + configuration + "' is not a regular file"))
        << test::describe(log.entries());
    root.write_configuration(sample_configuration);

    ASSERT_TRUE(replace_by_fifo(product_info));
    EXPECT_EQ(lens_correction_init(), -1);
    EXPECT_TRUE(log.contains(LOG_ERR, "get_FW_product_name: '/usr/share/product-info/product_info.conf' is not a "
                                      "regular file"));
    // Removed before the next write, so that a new regular file is made and the FIFO is not opened
    // for writing, which would wait for a reader.
    ASSERT_EQ(unlink(product_info.c_str()), 0);
    root.write_product_info("product-number = Q1234\n");
    // Extending a file with truncate gives it a size of 2^40 bytes without filling the disk. It is
    // a regular file, so it passes the check for file type and has to be stopped by the size
    // limit.
    ASSERT_EQ(truncate(product_info.c_str(), off_t{1} << 40), 0); // a sparse TiB
    EXPECT_EQ(lens_correction_init(), -1);
    EXPECT_TRUE(log.contains(LOG_ERR, "get_FW_product_name: '/usr/share/product-info/product_info.conf' is larger "
                                      "than 65536 bytes"));
    root.write_product_info("product-number = Q1234\n");

    // At the first start an unreadable sensor analysis is passed over.
    root.write_configuration(first_start);
    root.write_sensor_analysis(962, 538, 1100);
    ASSERT_TRUE(replace_by_fifo(sensor_analysis));
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_TRUE(log.contains(LOG_ERR, "read_optical_axis_cfe: '/lib/persistent/usr/share/sensor_analysis/cfe.dat' "
                                      "is not a regular file"));
    EXPECT_TRUE(log.contains(LOG_INFO, "Could not read Cfe file"));
    EXPECT_EQ(lens_state.optical_axis_x, 960 << 16);
    lens_correction_free();
    // The device below produces the same message as the FIFO did. Without clearing the log, the
    // last check would be met by the old entry. The configuration is written again so that a first
    // start is due once more.
    log.clear();
    root.write_configuration(first_start);
    ASSERT_EQ(unlink(sensor_analysis.c_str()), 0);
    // The path is a link, so the check must look at what it leads to. Reading /dev/zero never
    // reaches an end of file.
    ASSERT_EQ(symlink("/dev/zero", sensor_analysis.c_str()), 0);
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_TRUE(log.contains(LOG_ERR, "read_optical_axis_cfe: '/lib/persistent/usr/share/sensor_analysis/cfe.dat' "
                                      "is not a regular file"));
}

TEST_F(Lifecycle, SensorAnalysisFileIsReadForItsTripleOnly) {
    // The file starts with three 32-bit integers in the machine's byte order, 12 bytes. The 4 MiB
    // that follow are filled with 0xff, so reading at a wrong offset would give -1. A large file
    // is accepted here, whereas the product information has a limit.
    const int32_t triple[3] = {962, 538, 1100};
    std::string contents(reinterpret_cast<const char *>(triple), sizeof triple);
    contents.resize(4 * 1024 * 1024, '\xff');
    root.write("/lib/persistent/usr/share/sensor_analysis/cfe.dat", contents);
    init_with(first_start);
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
    EXPECT_EQ(lens_state.optical_axis_r, 1100 << 16);
}

} // namespace
} // namespace lc
