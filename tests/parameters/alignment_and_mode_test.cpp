/*
 * Checks the alignment factor, the mode and some plain getters, both after an initialisation and
 * without one. Setters are judged by their result, by what the getter then returns and by the text
 * on disk.
 */
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lc {
namespace {

using test::sample_configuration;
using test::with_key;

class AlignmentAndMode : public test::LibraryTest {
  protected:
    double alignment() {
        // Accepted alignments lie in 0 to 1, so -1 would reveal a getter that wrote nothing.
        double a = -1;
        EXPECT_EQ(lens_correction_get_alignment(&a), 0);
        return a;
    }
};

TEST_F(AlignmentAndMode, AlignmentIsClampedStoredAndWritten) {
    init_with(sample_configuration);
    // Values are clamped to 0 to 1 and then held in 1/65536 steps: 0.25 becomes 16384, 1.5 becomes
    // 65536 and -0.1 becomes 0.
    const struct {
        double value;
        int32_t stored;
        const char *on_disk;
    } cases[] = {{0.25, 1 << 14, "0.25"}, {1.5, 1 << 16, "1"}, {-0.1, 0, "0"}};
    for (const auto &c : cases) {
        ASSERT_EQ(lens_correction_set_alignment(c.value), 0);
        EXPECT_EQ(alignment(), c.stored / 65536.0);
        EXPECT_EQ(key_on_disk("Alignment", "CropFactor"), c.on_disk);
    }
    // A value other than 1 is planted so that a reset would be noticed. NaN is refused rather than
    // clamped, and the 0 from the last case stays.
    corner_fit_factor = 0.5;
    EXPECT_EQ(lens_correction_set_alignment(std::nan("")), -1);
    EXPECT_EQ(alignment(), 0.0);
    EXPECT_EQ(corner_fit_factor, 0.5) << "no reset on alignment changes";
}

TEST_F(AlignmentAndMode, UnsupportedAlignmentIsRefusedButReadable) {
    // The sample configuration has AlignmentSupport=true, yet support reads as 0 with this block
    // type.
    camera.set_block_type("other");
    init_with(sample_configuration);
    uint32_t support = 7;
    ASSERT_EQ(lens_correction_get_alignment_support(&support), 0);
    EXPECT_EQ(support, 0u);
    EXPECT_EQ(lens_correction_set_alignment(0.25), -2);
    // NaN gives -2 here but -1 where alignment is supported, so the support test comes first.
    EXPECT_EQ(lens_correction_set_alignment(std::nan("")), -2);
    EXPECT_EQ(alignment(), 0.5);
    EXPECT_EQ(lens_correction_get_alignment_support(nullptr), -1);
    EXPECT_EQ(lens_correction_get_alignment(nullptr), -1);
}

TEST_F(AlignmentAndMode, ModeBelowThreeIsStoredAndWritten) {
    init_with(sample_configuration);
    ASSERT_EQ(lens_correction_set_mode(2), 0);
    EXPECT_EQ(lens_correction_get_mode(), 2);
    EXPECT_EQ(key_on_disk("Control", "Mode"), "2");
    EXPECT_EQ(lens_correction_set_mode(3), -1);
    // The cast gives 4294967295, which is refused as too large.
    EXPECT_EQ(lens_correction_set_mode(static_cast<uint32_t>(-1)), -1);
    EXPECT_EQ(lens_correction_get_mode(), 2);
}

TEST_F(AlignmentAndMode, PlainGettersReturnTheirFields) {
    std::string config = with_key(sample_configuration, "OpticalAxis", "WriteOnlyFromSensorAnalysis", "3");
    init_with(config);
    // The 3 comes back as it is, not reduced to 0 or 1.
    EXPECT_EQ(lens_correction_get_opt_axis_wo_sensor_analysis_status(), 3);
    EXPECT_EQ(lens_correction_should_disable_stabilization(), 0);
    EXPECT_EQ(lens_correction_get_mode(), 0);
}

TEST_F(AlignmentAndMode, SettersFailBeforeInit) {
    EXPECT_EQ(lens_correction_set_mode(1), -1);
    EXPECT_EQ(lens_correction_set_alignment(0.5), -1);
    EXPECT_EQ(lens_correction_set_optical_axis(10, 10, 10), -1);
    int32_t x = 3, y = 4;
    lens_correction_get_optical_axis(&x, &y);
    // Before initialisation the getter writes 0 instead of leaving the caller's 3.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(lens_correction_get_mode(), 0);
}

} // namespace
} // namespace lc
