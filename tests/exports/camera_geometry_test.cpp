#include "exports/inspection.hpp"
#include "fixmath/q_format.hpp"
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "state/corner_fit_factor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace lc {
namespace {

using inspection::CameraMoment;

// The sample camera after its first start (data/camera: the sensor
// analysis's axis (962, 538), c3 0.12, c4 -0.01, mode 0), as an explicit
// value for 1920 x 1080.
GeometryParameters sample_camera(uint32_t width = 1920, uint32_t height = 1080) {
    GeometryParameters p;
    p.frame = {16, 962 << 16, 538 << 16, 0};
    p.hw_frac_bits = 4;
    p.current = {65536, 0, q_from_double(0.12, 16), q_from_double(-0.01, 16)};
    p.has_coefficients = true;
    return with_table_size(p, width, height);
}

std::pair<int32_t, int32_t> point(const inspection::CameraState &cam, int32_t x, int32_t y) {
    const CorrectedPoint p = inspection::corrected_point(cam, x, y);
    return {p.x, p.y};
}

// The corrected point depends on the fit limit a process holds; with the
// limit an explicit value, each answer names the moment it is for.
TEST(CameraGeometry, CorrectedPointIsThatOfTheMomentAsked) {
    const GeometryParameters p = sample_camera();
    EXPECT_EQ(point(inspection::camera_state(p, CameraMoment::before_any_table), 1230, 540), std::pair(1223, 540));
    const inspection::CameraState after = inspection::camera_state(p, CameraMoment::after_first_table);
    EXPECT_EQ(point(after, 1230, 540), std::pair(1304, 541)) << "the README's pipeline";
    EXPECT_EQ(after.fit_limit,
              inspection::table(inspection::camera_state(p, CameraMoment::before_any_table)).outcome.fit_limit);
    // A table of another size first leaves its own limit.
    const inspection::CameraState after_4k{p, fit_limit_after_table(sample_camera(3840, 2160))};
    EXPECT_EQ(point(after_4k, 1230, 540), std::pair(1251, 541));
    EXPECT_EQ(corner_fit_factor, 1.0) << "the process's limit is left alone";
}

// The harness's configuration with the sample camera's alignment (0) and
// a C1 that may be set.
std::string sample_camera_configuration() {
    return test::with_key(test::with_key(test::sample_configuration, "Alignment", "CropFactor", "0"),
                          "CoefficientControlData.c1", "ReadOnly", "false");
}

class CameraProcess : public test::LibraryTest {
  protected:
    std::array<int32_t, 4> margins() {
        std::vector<uint16_t> words(lens_correction_table_size(1920, 1080) / 2);
        std::array<int32_t, 4> m{-1, -1, -1, -1};
        // The words of these tables may wrap; the margins are written all the same.
        lens_correction_calculate_transformation_table(words.data(), &m[0], &m[1], &m[2], &m[3]);
        return m;
    }
    // The margins of a process that computes nothing before this table.
    std::array<int32_t, 4> fresh_margins() {
        const double kept = corner_fit_factor;
        reset_corner_fit_factor();
        const std::array<int32_t, 4> m = margins();
        corner_fit_factor = kept;
        return m;
    }
    void init_automatic(const char *axis_x, const char *axis_y, const std::array<double, 4> &automatic) {
        init_with(test::with_key(test::with_key(test::with_key(sample_camera_configuration(), "Control", "Mode", "2"),
                                                "OpticalAxis", "x", axis_x),
                                 "OpticalAxis", "y", axis_y));
        const uint32_t indices[] = {0, 1, 2, 3};
        ASSERT_EQ(lens_correction_set_auto_coefficients(4, indices, automatic.data()), 0);
        lens_correction_init_table(1920, 1080);
    }
};

// A pipeline crops with the margins: they must be those of the table's own
// limit, not of whatever was computed before.
TEST_F(CameraProcess, IdenticalTablesGiveIdenticalMargins) {
    init_automatic("962", "538", {1, 0, 0.3, 0});
    margins();
    ASSERT_EQ(lens_correction_set_optical_axis(400, 300, 1100), 0);
    const std::array<int32_t, 4> first = margins();
    EXPECT_EQ(first, (std::array<int32_t, 4>{0, 129, 0, 1984}));
    EXPECT_EQ(margins(), first);
    EXPECT_EQ(first, fresh_margins());
}

// Neither a free nor an init resets the process's limit; the margins of
// the next configuration must not depend on it.
TEST_F(CameraProcess, MarginsDoNotSurviveAnotherConfiguration) {
    init_automatic("400", "300", {1, 0, 0.3, 0});
    margins();
    lens_correction_free();
    init_with(test::with_key(sample_camera_configuration(), "Control", "Mode", "2"));
    lens_correction_init_table(1920, 1080);
    EXPECT_LT(corner_fit_factor, 1.0) << "the old configuration's limit is still held";
    EXPECT_EQ(margins(), fresh_margins());
}

// What a tool is told is what the exported functions give in the same
// process state.
TEST_F(CameraProcess, InspectionAnswersAsTheExportedFunctions) {
    init_automatic("962", "538", {1, 0, 0.12, -0.01});
    const inspection::CameraState before = inspection::camera_state(1920, 1080, CameraMoment::before_any_table);
    const inspection::CameraState after = inspection::camera_state(1920, 1080, CameraMoment::after_first_table);
    int32_t x = 0, y = 0;
    lens_correction_calculate_lens_corrected_point_i(1230, 540, &x, &y);
    EXPECT_EQ(point(before, 1230, 540), std::pair(x, y));

    std::vector<uint16_t> words(lens_correction_table_size(1920, 1080) / 2);
    std::array<int32_t, 4> m{};
    ASSERT_EQ(lens_correction_calculate_transformation_table(words.data(), &m[0], &m[1], &m[2], &m[3]), 0);
    const inspection::Table table = inspection::table(before);
    EXPECT_EQ(table.words, words);
    ASSERT_TRUE(table.outcome.margins);
    EXPECT_EQ((std::array{table.outcome.margins->top, table.outcome.margins->bottom, table.outcome.margins->left,
                          table.outcome.margins->right}),
              m);
    EXPECT_EQ(after.fit_limit, corner_fit_factor);
    EXPECT_EQ(inspection::snapshot().fit_limit, corner_fit_factor);
    lens_correction_calculate_lens_corrected_point_i(1230, 540, &x, &y);
    EXPECT_EQ(point(after, 1230, 540), std::pair(x, y));

    double h = 0, v = 0;
    lens_correction_calculate_lens_corrected_fov(90, 60, &h, &v);
    const CorrectedFov fov = inspection::corrected_fov(after, 90, 60);
    EXPECT_EQ(std::pair(fov.hfov, fov.vfov), std::pair(h, v));
    EXPECT_EQ(inspection::crop_factor(after.parameters, 1, 0, 0.1, 0),
              lens_correction_calculate_crop_factor(1, 0, 0.1, 0));
}

TEST_F(CameraProcess, WrappedWordsAreNamedByTheInspection) {
    init_with(test::with_key(test::sample_configuration, "Fixmath", "HWFracBits", "4"));
    const inspection::Table table =
        inspection::table(inspection::camera_state(3840, 2160, CameraMoment::before_any_table));
    EXPECT_EQ(table.outcome.status, TableStatus::words_wrap);
    EXPECT_EQ(table.outcome.result(), -1);
    ASSERT_TRUE(table.first_unfit);
    EXPECT_GT(table.first_unfit->mapped_x, 2047);
    EXPECT_EQ(lens_correction_get_hw_frac_bits(), 4);
    EXPECT_TRUE(log.entries().empty()) << "the inspection logs nothing";
}

} // namespace
} // namespace lc
