/*
 * Checks what lens_correction_init and lens_correction_update make of a configuration file, seen
 * through lens_state, the log and the file left on disk. A test edits sample_configuration as text
 * with with_key or without_group, loads it with init_with and compares fixed-point fields with
 * shifts such as 960 << 16. For a reload it overwrites the file under root and calls
 * lens_correction_update on the state already loaded. The parameterised suites hold the failures:
 * a failed first load has to leave the state empty, a failed reload has to leave it as it was.
 * Because lens_state outlives a call, the loops free it after each round.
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

// Adds to the library fixture a search for a fragment of a message, for expected texts that start
// or stop in the middle of one.
class ConfigurationReader : public test::LibraryTest {
  protected:
    // The priority has to match exactly and the text may sit anywhere in the entry, so an expected
    // path can leave out the temporary root in front of "/etc/...".
    bool logged_containing(int priority, const std::string &part) const {
        for (const auto &entry : log.entries())
            if (entry.priority == priority && entry.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ConfigurationReader, LoadsEveryGroupIntoTheState) {
    // The sample as it stands loads with force_bdc_off 0, which a reader that skipped the key
    // would give as well; 3 tells the two apart.
    std::string config = with_key(sample_configuration, "Control", "ForceBdcOff", "3");
    config = with_key(config, "OpticalAxis", "x_offset", "2");
    config = with_key(config, "OpticalAxis", "WriteOnlyFromSensorAnalysis", "1");
    config = with_key(config, "Coefficients", "c2", "-0.00001");
    init_with(config);
    EXPECT_EQ(lens_state.math_frac_bits, 16);
    EXPECT_EQ(lens_state.hw_frac_bits, 4);
    ASSERT_EQ(lens_state.coefficient_count, 4u);
    // With 16 fractional bits a coefficient of 1.0 is stored as 65536.
    EXPECT_EQ(lens_state.coefficients[0].value, 1 << 16);
    // -0.00001 * 65536 is -0.65536; cutting off the fraction would give 0 and lose the
    // coefficient.
    EXPECT_EQ(lens_state.coefficients[1].value, -1); // rounded half away from zero
    // 0.1 * 65536 is 6553.6, so truncation would show here as 6553.
    EXPECT_EQ(lens_state.coefficients[2].value, 6554);
    EXPECT_EQ(lens_state.coefficients[3].auto_value, 0);
    const CoefficientControlData &c3 = *lens_state.coefficients[2].control;
    EXPECT_EQ(c3.read_only, 0);
    // The control data stays in double and is not converted to fixed point, so it compares equal
    // to the same literals.
    EXPECT_EQ(c3.default_value, 0.05);
    EXPECT_EQ(c3.max_value, 1.0);
    EXPECT_EQ(c3.min_value, -1.0);
    EXPECT_EQ(c3.resolution, 0.001);
    EXPECT_EQ(lens_state.coefficients[0].control->read_only, 1);
    EXPECT_EQ(lens_state.mode, 0);
    EXPECT_EQ(lens_state.disable_image_stabilization, 0);
    EXPECT_EQ(lens_state.force_bdc_off, 3);
    // The crop factor shares the fixed-point scale of the coefficients: 1 << 15 is 32768, or 0.5
    // at 16 fractional bits.
    EXPECT_EQ(lens_state.alignment, 1 << 15);
    EXPECT_EQ(lens_state.alignment_support, 1); // block type "quib-p1"
    // Whole pixels are shifted by the fractional bits, so 960 becomes 62914560.
    EXPECT_EQ(lens_state.optical_axis_x, 960 << 16);
    EXPECT_EQ(lens_state.optical_axis_y, 540 << 16);
    EXPECT_EQ(lens_state.optical_axis_r, 1100 << 16);
    // Unlike the axis itself, the offset stays a plain integer: 2 is stored as 2, not as 2 << 16.
    EXPECT_EQ(lens_state.x_offset, 2);
    EXPECT_EQ(lens_state.opt_axis_wo_sensor_analysis_status, 1);
    EXPECT_EQ(lens_state.sensor_analysis_read, 1);
}

TEST_F(ConfigurationReader, OptionalKeysTakeTheirDefaults) {
    // A nullptr value makes with_key take the key out of the group instead of giving it a value.
    std::string config = with_key(sample_configuration, "Control", "DisableImageStabilization", nullptr);
    // The count drops to three so that the fourth array entry, checked at the end, lies beyond the
    // announced coefficients.
    config = with_key(config, "Coefficients", "NbrCoeffs", "3");
    config = with_key(config, "Coefficients", "c2", nullptr);
    config = without_group(config, "CoefficientControlData.c3");
    init_with(config);
    // This default is 1, while ForceBdcOff falls back to 0: leaving the key out has the opposite
    // effect of writing 0.
    EXPECT_EQ(lens_state.disable_image_stabilization, 1);
    EXPECT_EQ(lens_state.force_bdc_off, 0);
    // A gap in the numbering does not shift the others: c3 is still read into index 2.
    EXPECT_EQ(lens_state.coefficients[1].value, 0);
    EXPECT_TRUE(log.contains(LOG_WARNING, "Coefficient c2 does not exist, default to zero"));
    // A missing control group reads as unreadable keys; the load goes on.
    EXPECT_EQ(lens_state.coefficients[2].control->max_value, 0.0);
    // Counted rather than searched for, so that reporting the same unreadable key twice would
    // fail.
    EXPECT_EQ(log.count(LOG_ERR, "read_coefficient_control_data: max_value: Key file does not have group "
                                 "“CoefficientControlData.c3”"),
              1);
    // The model always finds four entries; the fourth is no coefficient.
    ASSERT_GE(lens_state.coefficients.size(), 4u);
    EXPECT_EQ(lens_state.coefficients[3].value, 0);
}

// A configuration that a first load must refuse, with the messages that explain why.
struct LoadFailure {
    // Becomes part of the test's name, so it must be unique in the list and hold nothing but
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    std::string configuration;
    // Looked up one by one: their order is not checked, and the load may log more than these.
    std::vector<test::LogEntry> messages;
    // GoogleTest finds this by argument-dependent lookup and prints the short name where it would
    // otherwise dump the bytes of the struct.
    friend void PrintTo(const LoadFailure &c, std::ostream *os) { *os << c.name; }
};

// WithParamInterface is mixed in because the fixture already derives from ::testing::Test;
// TestWithParam would bring in a second copy of that base.
class ConfigurationLoadFailure : public ConfigurationReader, public ::testing::WithParamInterface<LoadFailure> {};

// A first load is all or nothing: whichever group is at fault, init fails and no part of the
// configuration stays behind in the state.
TEST_P(ConfigurationLoadFailure, FailsInitWithItsMessages) {
    const auto &c = GetParam();
    // The -1 is the result that init has to return here.
    init_with(c.configuration, -1);
    for (const auto &message : c.messages)
        EXPECT_TRUE(log.contains(message.priority, message.text)) << "missing: " << message.text << "\nlogged:\n"
                                                                  << test::describe(log.entries());
    // This closing message is common to all the cases, whatever the specific reason was.
    EXPECT_TRUE(log.contains(LOG_ERR, "Failed to read lens correction configuration file"));
    EXPECT_EQ(lens_state.initialized, 0);
    EXPECT_FALSE(lens_state.key_file);
    // Where the fault lies in a group read after the coefficients, the array was already filled
    // and has to be emptied again.
    EXPECT_TRUE(lens_state.coefficients.empty());
    EXPECT_EQ(configuration_on_disk(), c.configuration) << "a failed load must not touch the file";
}

const std::string sample = sample_configuration;

// Ranges are probed just past their ends where possible: 31 and -1 for 0 to 30, 16 for 0 to 15. An
// axis x of 32768 is the first whole pixel that does not fit, as 32768 * 65536 is 2147483648, one
// more than an int32_t holds. The messages also fix the layers of reporting: the reader of a group
// names the key, then its caller names the group. A count of zero is refused here, on a first
// load, though a reload accepts it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationLoadFailure,
    ::testing::Values(
        LoadFailure{"no_fixmath",
                    without_group(sample, "Fixmath"),
                    {{LOG_ERR, "No Fixmath group found in configuration file"}}},
        LoadFailure{
            "no_math_frac_bits",
            with_key(sample, "Fixmath", "MathFracBits", nullptr),
            {{LOG_ERR, "read_fixmath: get MathFracBits: Key file does not have key “MathFracBits” in group “Fixmath”"},
             {LOG_ERR, "Failed to read Fixmath group"}}},
        LoadFailure{"math_frac_bits_31",
                    with_key(sample, "Fixmath", "MathFracBits", "31"),
                    {{LOG_ERR, "read_fixmath: MathFracBits 31 is outside 0 to 30"}}},
        LoadFailure{"math_frac_bits_negative",
                    with_key(sample, "Fixmath", "MathFracBits", "-1"),
                    {{LOG_ERR, "read_fixmath: MathFracBits -1 is outside 0 to 30"}}},
        LoadFailure{"hw_frac_bits_16",
                    with_key(sample, "Fixmath", "HWFracBits", "16"),
                    {{LOG_ERR, "read_fixmath: HWFracBits 16 is outside 0 to 15"}}},
        LoadFailure{"no_coefficients",
                    without_group(sample, "Coefficients"),
                    {{LOG_ERR, "No Coefficients group found in configuration file"}}},
        LoadFailure{
            "negative_count",
            with_key(sample, "Coefficients", "NbrCoeffs", "-1"),
            {{LOG_ERR, "read_coefficients: NbrCoeffs < 0, -1"}, {LOG_ERR, "Failed to read Coefficients group"}}},
        LoadFailure{"huge_count",
                    with_key(sample, "Coefficients", "NbrCoeffs", "2000000000"),
                    {{LOG_ERR, "read_coefficients: NbrCoeffs > 256, 2000000000"}}},
        LoadFailure{"zero_count",
                    with_key(sample, "Coefficients", "NbrCoeffs", "0"),
                    {{LOG_ERR, "read_coefficients: failed to allocate coefficient array"}}},
        LoadFailure{"unreadable_coefficient",
                    with_key(sample, "Coefficients", "c2", "abc"),
                    {{LOG_ERR, "read_coefficients: get c2: Key file contains key “c2” in group “Coefficients” which "
                               "has a value that cannot be interpreted."},
                     {LOG_ERR, "read_coefficients: c2 is on line 11: 'abc'"}}},
        // GLib reads no double that ends in a blank (but integers that do).
        LoadFailure{"coefficient_with_a_trailing_blank",
                    with_key(sample, "Coefficients", "c3", "0.12 "),
                    {{LOG_ERR, "read_coefficients: get c3: Key file contains key “c3” in group “Coefficients” which "
                               "has a value that cannot be interpreted."},
                     {LOG_ERR, "read_coefficients: c3 is on line 12: '0.12 ', which ends in a blank"}}},
        LoadFailure{"no_control",
                    without_group(sample, "Control"),
                    {{LOG_ERR, "No Control group found in configuration file"}}},
        LoadFailure{"unreadable_mode",
                    with_key(sample, "Control", "Mode", "two"),
                    {{LOG_ERR, "read_control: get Mode Key file contains key “Mode” in group “Control” which has a "
                               "value that cannot be interpreted."},
                     {LOG_ERR, "Failed to read Control group"}}},
        LoadFailure{
            "mode_9",
            with_key(sample, "Control", "Mode", "9"),
            {{LOG_ERR, "read_control: get Mode 9: not a mode (0, 1 or 2)"}, {LOG_ERR, "Failed to read Control group"}}},
        LoadFailure{"mode_negative",
                    with_key(sample, "Control", "Mode", "-1"),
                    {{LOG_ERR, "read_control: get Mode -1: not a mode (0, 1 or 2)"},
                     {LOG_ERR, "Failed to read Control group"}}},
        LoadFailure{"unreadable_crop_factor",
                    with_key(sample, "Alignment", "CropFactor", "x"),
                    {{LOG_ERR, "read_alignment: get CropFactor: Key file contains key “CropFactor” in group "
                               "“Alignment” which has a value that cannot be interpreted."},
                     {LOG_ERR, "read_alignment: CropFactor is on line 48: 'x'"},
                     {LOG_ERR, "Failed to read Alignment group"}}},
        LoadFailure{"unreadable_sensor_analysis_read",
                    with_key(sample, "SensorAnalysisReadStatus", "SensorAnalysisRead", "no"),
                    {{LOG_ERR, "Failed to read SensorAnalysisReadStatus group"}}},
        LoadFailure{
            "axis_without_read_only",
            with_key(sample, "OpticalAxis", "ReadOnly", nullptr),
            {{LOG_ERR, "read_optical_axis: get ReadOnly: Key file does not have key “ReadOnly” in group “OpticalAxis”"},
             {LOG_ERR, "read_optical_axis: failed to read OpticalAxis group"}}},
        LoadFailure{"axis_beyond_fixed_point",
                    with_key(sample, "OpticalAxis", "x", "32768"),
                    {{LOG_ERR, "read_optical_axis: incorrect optical axis values\n"},
                     {LOG_ERR, "read_optical_axis: failed to read OpticalAxis group"}}},
        LoadFailure{"radius_beyond_fixed_point",
                    with_key(sample, "OpticalAxis", "r", "1000000000"),
                    {{LOG_ERR, "read_optical_axis: incorrect optical axis values\n"}}},
        LoadFailure{"unreadable_cfe_flag",
                    with_key(sample, "OpticalAxis", "CfeValuesAreOffsets", "maybe"),
                    {{LOG_ERR, "Could not read CfeValuesAreOffsets: Key file contains key “CfeValuesAreOffsets” in "
                               "group “OpticalAxis” which has a value that cannot be interpreted.\n"},
                     {LOG_ERR, "Failed to read OpticalAxis group"}}},
        LoadFailure{"unreadable_offset",
                    with_key(sample, "OpticalAxis", "y_offset", "1.5"),
                    {{LOG_ERR, "read_optical_axis_offset_values: Key file contains key “y_offset” in group "
                               "“OpticalAxis” which has a value that cannot be interpreted."},
                     {LOG_ERR, "Failed to read OpticalAxis group"}}},
        LoadFailure{"unreadable_write_only",
                    with_key(sample, "OpticalAxis", "WriteOnlyFromSensorAnalysis", "?"),
                    {{LOG_ERR, "read_opt_axis_wo_sensor_analysis: failed to read OpticalAxis group"}}},
        LoadFailure{"no_axis_and_no_sensor_analysis",
                    without_group(sample, "OpticalAxis"),
                    {{LOG_INFO, "read_optical_axis_cfe: '/lib/persistent/usr/share/sensor_analysis/cfe.dat' not found"},
                     {LOG_ERR, "Could not find any information about optical axis"}}},
        LoadFailure{
            "not_a_key_file",
            "this is not [a key file",
            {{LOG_ERR, "Failed to load key file. Reason: Key file contains line “this is not [a key file” which is "
                       "not a key-value pair, group, or comment"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// The file holds neither the norm radius nor the automatic coefficients, so a reload cannot read
// them anew. It has to convert the stored fixed-point numbers from the old scale to the new one,
// or they would be 16 times too large after going from 16 to 12 fractional bits.
TEST_F(ConfigurationReader, ReloadWithOtherFractionBitsRescalesWhatTheFileDoesNotHold) {
    init_with(sample_configuration);
    // Sets the norm radius for the picture size; without this call there would be no radius to
    // rescale.
    lens_correction_init_table(1920, 1080);
    const uint32_t index = 2; // c1 is read-only
    const double half = 0.5;
    // At this point 0.5 is stored with 16 fractional bits, as 32768.
    ASSERT_EQ(lens_correction_set_auto_coefficients(1, &index, &half), 0);
    root.write_configuration(with_key(sample_configuration, "Fixmath", "MathFracBits", "12"));
    ASSERT_EQ(lens_correction_update(), 0);
    // The radius is still 540 pixels, half the height of 1080, now stored as 540 * 4096 = 2211840.
    EXPECT_EQ(lens_state.norm_radius, 540 << 12);
    // 32768 shifted right by the 4 bits lost is 2048, which is 0.5 at 12 fractional bits.
    EXPECT_EQ(lens_state.coefficients[2].auto_value, 1 << 11);
    double automatic = 0;
    lens_correction_get_auto_coefficients(1, &index, &automatic);
    // The getter has to divide by the new scale: 2048 / 4096 is exactly 0.5, so no tolerance is
    // needed.
    EXPECT_EQ(automatic, 0.5);
}

// CropFactor is limited to 0 through 1 before it is scaled: 1.7 becomes 1 << 16 and -3 becomes 0,
// both without failing the load. Support needs the block type as well as the file: on "abc" the
// key says true and the result is still 0, while on "quib-p1" a missing key gives 1.
TEST_F(ConfigurationReader, AlignmentIsClampedAndSupportFollowsTheBlockType) {
    const struct {
        const char *block_type;
        const char *crop_factor;
        // nullptr leaves the AlignmentSupport key out, to show the default for the block type.
        const char *support;
        // Expected value at 16 fractional bits: 0.25 is 1 << 14.
        int32_t alignment;
        int alignment_support;
    } cases[] = {
        {"quib-p1", "1.7", "true", 1 << 16, 1},        {"quib-p1", "-3", nullptr, 0, 1},
        {"u-zt", "0.25", "false", 1 << 14, 0},         {"abc", "0.25", "true", 1 << 14, 0},
        {"force-bdc-off", "0.25", "true", 1 << 14, 0},
    };
    for (const auto &c : cases) {
        // The block type has to be in place before init_with, because the load decides on
        // alignment support.
        camera.set_block_type(c.block_type);
        std::string config = with_key(sample_configuration, "Alignment", "CropFactor", c.crop_factor);
        init_with(with_key(config, "Alignment", "AlignmentSupport", c.support));
        EXPECT_EQ(lens_state.alignment, c.alignment) << c.block_type << " " << c.crop_factor;
        EXPECT_EQ(lens_state.alignment_support, c.alignment_support) << c.block_type << " " << c.crop_factor;
        // Ends the round, so that the next init_with is a first load and not one on top of this
        // state.
        lens_correction_free();
    }
    // Without the group: alignment 0, supported on a known block type only.
    for (const char *type : {"quib-p1", "zzz"}) {
        camera.set_block_type(type);
        init_with(without_group(sample_configuration, "Alignment"));
        EXPECT_EQ(lens_state.alignment, 0);
        // The first letter tells the two types in the list apart: "quib-p1" expects 1, "zzz"
        // expects 0.
        EXPECT_EQ(lens_state.alignment_support, type[0] == 'q' ? 1 : 0);
        EXPECT_TRUE(log.contains(LOG_INFO, "No Alignment group found in configuration file, using defaults"));
        lens_correction_free();
    }
}

// The integer is reduced to 0 or 1 on loading, so code that compares the flag with 1 also works
// for a file that says 2 or -1.
TEST_F(ConfigurationReader, AnyNonZeroCfeFlagMeansOffsets) {
    // The first pair spells out its type and the braced ones after it take theirs from it.
    for (const auto &[value, flag] : {std::pair{"2", 1}, {"-1", 1}, {"0", 0}}) {
        init_with(with_key(sample_configuration, "OpticalAxis", "CfeValuesAreOffsets", value));
        EXPECT_EQ(lens_state.cfe_values_are_offsets, flag) << value;
        lens_correction_free();
    }
}

// With no OpticalAxis group the load turns to cfe.dat for x, y and r. If that fails too there is
// no axis at all, and then init fails rather than assume a centre.
TEST_F(ConfigurationReader, SensorAnalysisFileIsTheSecondSourceOfTheAxis) {
    // The group must go, since the sample's own axis would satisfy the load.
    const std::string config = without_group(sample_configuration, "OpticalAxis");
    root.write_sensor_analysis(962, 538, 1100);
    init_with(config);
    // Values from this file get the same scaling as those from the key file: 962 becomes 962 *
    // 65536.
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
    EXPECT_EQ(lens_state.optical_axis_y, 538 << 16);
    EXPECT_EQ(lens_state.optical_axis_r, 1100 << 16);

    // A file too short for x, y and r is no axis.
    lens_correction_free();
    // The short file is refused as a whole; no x or y is taken from the bytes that are there.
    root.write("/lib/persistent/usr/share/sensor_analysis/cfe.dat", std::string(11, '\1'));
    init_with(config, -1);
    EXPECT_TRUE(log.contains(LOG_ERR, "read_optical_axis_cfe: '/lib/persistent/usr/share/sensor_analysis/cfe.dat' "
                                      "holds 11 bytes, fewer than x, y and r need"));
}

// A reload may change the number of coefficients. Entries that existed keep their control records,
// new ones get their own, and the array may stay longer than coefficient_count, so the count and
// not the array's size says how many coefficients there are.
TEST_F(ConfigurationReader, ReloadGrowsTheArrayAndKeepsTheControlRecords) {
    init_with(sample_configuration);
    std::string config = with_key(sample_configuration, "Coefficients", "NbrCoeffs", "6");
    root.write_configuration(with_key(config, "Coefficients", "c6", "0.5"));
    ASSERT_EQ(lens_correction_update(), 0);
    ASSERT_EQ(lens_state.coefficient_count, 6u);
    // c6 lands at index 5, as 0.5 * 65536 = 32768.
    EXPECT_EQ(lens_state.coefficients[5].value, 1 << 15);
    ASSERT_TRUE(lens_state.coefficients[0].control);
    // c1 was read-only before the array grew, so a record lost or swapped while growing would show
    // here.
    EXPECT_EQ(lens_state.coefficients[0].control->read_only, 1);
    ASSERT_TRUE(lens_state.coefficients[5].control);

    // A smaller count loads; zero coefficients on a reload too.
    root.write_configuration(with_key(sample_configuration, "Coefficients", "NbrCoeffs", "0"));
    // The same count makes a first load fail, as the case zero_count shows.
    ASSERT_EQ(lens_correction_update(), 0);
    EXPECT_EQ(lens_state.coefficient_count, 0u);
    // Entry 0 is still there to be read although the count is 0, and its old value of 1 << 16 is
    // cleared.
    EXPECT_EQ(lens_state.coefficients[0].value, 0);
}

// A reload that fails anywhere changes nothing: not the fields, not the
// coefficients, not the key file that the next write saves.
struct ReloadFailure {
    const char *name;
    // A plain function pointer, which a lambda without captures converts to. It returns void, so
    // ASSERT macros may be used inside.
    void (*break_file)(const test::TempRoot &root);
    const char *message; // part of an error message
    // What the next write leaves on disk.
    const char *math_frac_bits_after = "16";
    // The defaults of these fields are the sample's values. They fit the cases where no key file
    // is left to edit, so the next write saves the configuration loaded last.
    const char *c3_after = "0.1";
    const char *r_after = "1100";
    // False where the fault is in a key that the write does not touch, so it is still in the file
    // afterwards.
    bool loads_after = true;
    friend void PrintTo(const ReloadFailure &c, std::ostream *os) { *os << c.name; }
};

class FailedReload : public ConfigurationReader, public ::testing::WithParamInterface<ReloadFailure> {};

TEST_P(FailedReload, LeavesTheStateTheGeometryAndTheNextWriteAsTheyWere) {
    init_with(sample_configuration);
    // Gives the geometry a state of its own, so that damage done to it by the failed reload can be
    // seen.
    lens_correction_init_table(1920, 1080);
    int32_t x = 0, y = 0;
    // The point lies 270 pixels to the right of the axis at 960, 540, half the norm radius of 540,
    // so the correction is evaluated away from the centre.
    lens_correction_calculate_lens_corrected_point_i(1230, 540, &x, &y);
    // Taken after the table and the point have been calculated, so that a difference later can
    // come from the reload alone.
    const std::string before = test::state_snapshot();

    GetParam().break_file(root);
    EXPECT_EQ(lens_correction_update(), -1);
    EXPECT_TRUE(logged_containing(LOG_ERR, GetParam().message)) << test::describe(log.entries());
    EXPECT_EQ(test::state_snapshot(), before);
    int32_t x_after = 0, y_after = 0;
    // Calculates the point again, because the snapshot compares stored values and this compares
    // what the library makes of them.
    lens_correction_calculate_lens_corrected_point_i(1230, 540, &x_after, &y_after);
    EXPECT_EQ(std::pair(x_after, y_after), std::pair(x, y));

    // The next write sets what it changed in the file as it is, where a key
    // file is there to keep, and else saves the configuration as it was
    // loaded last.
    ASSERT_EQ(lens_correction_set_mode(1), 0);
    EXPECT_EQ(key_on_disk("Control", "Mode"), "1");
    // In the first case the file says 20 while the state still works with 16: the write edits the
    // file without adopting its scale.
    EXPECT_EQ(key_on_disk("Fixmath", "MathFracBits"), GetParam().math_frac_bits_after);
    // An axis stored at 16 fractional bits but written at 20 would show up as 960 / 16 = 60.
    EXPECT_EQ(key_on_disk("OpticalAxis", "x"), "960");
    EXPECT_EQ(key_on_disk("OpticalAxis", "y"), "540");
    EXPECT_EQ(key_on_disk("OpticalAxis", "r"), GetParam().r_after);
    EXPECT_EQ(key_on_disk("Coefficients", "c3"), GetParam().c3_after) << "what the write did not change stays";
    if (GetParam().loads_after) {
        // Starts from nothing, so that the file alone decides whether the load succeeds.
        lens_correction_free();
        EXPECT_EQ(lens_correction_init(), 0) << "what the write saved loads";
    }
}

// Applies the edits in turn to the unchanged sample, not to what is on disk, and replaces the
// file. An edit is group, key and value, and a nullptr value removes the key.
void write_edited(const test::TempRoot &root, std::initializer_list<std::array<const char *, 3>> edits) {
    std::string config = sample_configuration;
    for (const auto &[group, key, value] : edits)
        config = with_key(config, group, key, value);
    root.write_configuration(config);
}

// The first three cases stay valid key files and fail while a group is read, after earlier groups
// gave new values; the next write edits those files in place. The last three fail before any group
// is read, so the write replaces them with the configuration as last loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedReload,
    ::testing::Values(
        // The fractional bits are read first; the axis would stay in the old scale.
        ReloadFailure{"new_fraction_bits_then_a_broken_mode",
                      [](const test::TempRoot &root) {
                          // Setting the mode to 1 overwrites "abc", the one fault in the file, so
                          // it loads again afterwards and keeps its 20 fractional bits.
                          write_edited(root, {{"Fixmath", "MathFracBits", "20"}, {"Control", "Mode", "abc"}});
                      },
                      "read_control: get Mode Key file contains key “Mode”", "20"},
        ReloadFailure{"new_coefficients_and_mode_then_no_read_only",
                      [](const test::TempRoot &root) {
                          // The missing ReadOnly stays missing after the write, so this file must
                          // not be expected to load.
                          write_edited(root, {{"Control", "Mode", "2"},
                                              {"Coefficients", "c3", "0.2"},
                                              {"OpticalAxis", "ReadOnly", nullptr}});
                      },
                      "read_optical_axis: get ReadOnly: ", "16", "0.2", "1100", false},
        ReloadFailure{"radius_beyond_fixed_point",
                      [](const test::TempRoot &root) {
                          write_edited(root, {{"Coefficients", "c3", "0.2"}, {"OpticalAxis", "r", "1000000000"}});
                      },
                      "read_optical_axis: incorrect optical axis values\n", "16", "0.2", "1000000000", false},
        ReloadFailure{"not_a_key_file",
                      [](const test::TempRoot &root) {
                          // The 20 stands in a file that does not parse, so it is dropped with the
                          // rest and 16 is back on disk after the write.
                          root.write_configuration("[Fixmath]\nMathFracBits=20\nthis line breaks the file\n");
                      },
                      "Failed to load key file. Reason: Key file contains line “this line breaks the file”"},
        ReloadFailure{"fifo",
                      [](const test::TempRoot &root) {
                          const std::string path = root.under(root.configuration_path());
                          // mkfifo fails on a path that exists, so the regular file goes first.
                          ASSERT_EQ(unlink(path.c_str()), 0);
                          // A plain blocking open of a FIFO for reading waits for a writer. The
                          // reload has to turn it down instead of hanging.
                          ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
                      },
                      "/etc/lens_correction/q1234/dome-camera-2.conf' is not a regular file"},
        ReloadFailure{"larger_than_a_mebibyte",
                      [](const test::TempRoot &root) {
                          // The padding alone is 1048576 bytes, so the sample in front of it takes
                          // the file over the limit.
                          root.write_configuration(sample_configuration + std::string(1024 * 1024, '#'));
                      },
                      "/etc/lens_correction/q1234/dome-camera-2.conf' is larger than 1048576 bytes"}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart of the cases that are refused: the outermost whole pixels that fit a signed
// 32-bit number at 16 fractional bits.
TEST_F(ConfigurationReader, AxisAtTheLimitsOfFixedPointLoads) {
    std::string config = with_key(sample_configuration, "OpticalAxis", "x", "32767");
    config = with_key(config, "OpticalAxis", "y", "-32768");
    init_with(with_key(config, "OpticalAxis", "r", "32767"));
    EXPECT_EQ(lens_state.optical_axis_x, 32767 << 16);
    // -32768 * 65536 is exactly INT32_MIN, so the negative side reaches one pixel further than the
    // positive.
    EXPECT_EQ(lens_state.optical_axis_y, INT32_MIN);
    lens_correction_free();

    // A mebibyte of configuration is still one.
    const std::string padding = "\n" + std::string(1024 * 1024 - std::string(sample_configuration).size() - 1, '#');
    // Sample, newline and padding come to exactly 1048576 bytes, which the limit includes. The
    // newline makes the run of # a comment line of its own.
    init_with(sample_configuration + padding);
}

} // namespace
} // namespace lc
