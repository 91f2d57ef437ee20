/*
 * Sets up lens_state, calls the exported table function on a preset buffer and checks words,
 * margins, return value and log against worked figures or the point by point evaluation. A test
 * records the table size first, because the buffer is laid out from it, then places the axis and
 * calculates. The corner fit factor, the log and the margins carry over from one calculation to
 * the next within a test, so loops over cases reset what they depend on.
 */
#include "exports/camera_parameters.hpp"
#include "geometry/correction_model.hpp"
#include "geometry/table_kernel_choice.hpp"
#include "geometry/table_layout.hpp"
#include "geometry_fixture.hpp"
#include "lens_correction.h"
#include "point_by_point_table.hpp"
#include "state/corner_fit_factor.hpp"
#include "state/state.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lc {
namespace {

using test::identity_coefficients;
using test::worked_coefficients;

// An odd value: with HWFracBits 4 an identity word is a multiple of 512, so an unwritten word
// cannot pass for a written one.
constexpr uint16_t untouched = 0xa5a5;
constexpr int32_t untouched_margin = 12345;

// A caller's buffer for the recorded size, with room past its end, every
// word preset so that writes show.
class TransformationTable : public test::GeometryTest {
  protected:
    // Lays the buffer out from the size recorded at this moment, so lens_correction_init_table
    // must come first. The 32 words past the layout stand guard for writes beyond its end.
    void make_buffer() {
        layout = table_layout(lens_state.table_width, lens_state.table_height);
        words.assign(layout.byte_size() / 2 + 32, untouched);
    }
    // The buffer is new for each call but the margins are not: they keep what an earlier call
    // wrote.
    int32_t calculate() {
        make_buffer();
        return lens_correction_calculate_transformation_table(words.data(), &margins[0], &margins[1], &margins[2],
                                                              &margins[3]);
    }
    // A cell is four words, of which 0 is x and 1 is y; the pitch counts cells. Cell 0 of a row
    // lies before the grid, so grid point (32 * i, 32 * j) is at row j, cell i + 1: (1216, 544) is
    // row 17, cell 39.
    uint16_t word(uint32_t row, uint32_t cell, int index) const {
        return words[(row * layout.pitch + cell) * 4 + index];
    }
    bool buffer_untouched() const {
        for (uint16_t w : words)
            if (w != untouched)
                return false;
        return true;
    }

    TableLayout layout{};
    std::vector<uint16_t> words;
    std::array<int32_t, 4> margins{untouched_margin, untouched_margin, untouched_margin, untouched_margin};
};

// With identity coefficients every grid point maps onto itself, so each
// written word is its own grid position shifted by hw_frac_bits.
TEST_F(TransformationTable, FillsEveryGridCellAndNothingElse) {
    struct Case {
        uint32_t width;
        uint32_t height;
        uint32_t columns;
        uint32_t rows;
    };
    // The grid points along a side number its length over 32, rounded up, plus one: 1920 gives 60
    // + 1 = 61 and 1080 gives 34 + 1 = 35. With HWFracBits 4 the largest word is 1920 * 16 =
    // 30720, which still fits 16 signed bits.
    for (const Case &c : {Case{1920, 1080, 61, 35}, Case{1280, 720, 41, 24}}) {
        set_coefficients(identity_coefficients);
        lens_state.hw_frac_bits = 4;
        lens_correction_init_table(c.width, c.height);
        set_optical_axis(c.width / 2, c.height / 2);
        ASSERT_EQ(calculate(), 0);
        for (uint32_t row = 0; row < layout.rows; ++row) {
            for (uint32_t cell = 0; cell < layout.pitch; ++cell) {
                const bool grid = cell >= 1 && cell <= c.columns;
                EXPECT_EQ(word(row, cell, 0), grid ? 32 * (cell - 1) * 16 : untouched) << row << ", " << cell;
                EXPECT_EQ(word(row, cell, 1), grid ? 32 * row * 16 : untouched) << row << ", " << cell;
                EXPECT_EQ(word(row, cell, 2), untouched);
                EXPECT_EQ(word(row, cell, 3), untouched);
            }
        }
        EXPECT_EQ(layout.rows, c.rows);
        for (std::size_t i = layout.byte_size() / 2; i < words.size(); ++i)
            ASSERT_EQ(words[i], untouched) << "past the end, word " << i;
        EXPECT_EQ(margins[0], untouched_margin); // mode 0
    }
}

TEST_F(TransformationTable, NegativePositionIsStoredInTwosComplement) {
    // Off-centre axis: the grid point (0, 1088) lies farther out than the
    // corner and maps to (-3, 1089).
    set_optical_axis(1200, 540);
    lens_state.hw_frac_bits = 4;
    ASSERT_EQ(calculate(), 0);
    EXPECT_EQ(word(34, 1, 0), 0xffd0); // -48
    EXPECT_EQ(word(34, 1, 1), 1089 * 16);
}

TEST_F(TransformationTable, EvaluatesTheCornerFirst) {
    // Grid point (0, 0) comes first and lowers the limit from 1.0 to 46280 / 65536; points
    // evaluated after it depend on that value, so the order of evaluation shows in the words.
    ASSERT_EQ(calculate(), 0);
    EXPECT_EQ(corner_fit_factor, 0.7061767578125);
    EXPECT_EQ(word(0, 1, 0), 0);
    EXPECT_EQ(word(0, 1, 1), 0);
    // The grid point (1216, 544) is held to the corner's limit.
    EXPECT_EQ(word(17, 39, 0), 1144);
    // The offset of 4 from the axis shrinks to a little under 3, and flooring 540 + 2.9 leaves
    // 542.
    EXPECT_EQ(word(17, 39, 1), 542);
}

TEST_F(TransformationTable, RefusesAnAxisOrRadiusOfOnePixelOrLess) {
    struct Case {
        int32_t axis_x;
        int32_t axis_y;
        uint32_t size;
        int32_t result;
    };
    // The bound is strict: exactly 1.0 is refused, for either axis coordinate and for the radius,
    // which is half the smaller side.
    const Case cases[] = {
        {1, 540, 1080, -1}, {2, 540, 1080, 0}, {960, 1, 1080, -1},
        {960, 2, 1080, 0},  {2, 2, 2, -1}, // radius exactly 1.0
        {2, 2, 3, 0},                      // radius 1.5
    };
    for (const Case &c : cases) {
        lens_correction_init_table(c.size, c.size);
        set_optical_axis(c.axis_x, c.axis_y);
        EXPECT_EQ(calculate(), c.result) << c.axis_x << ", " << c.axis_y << " size " << c.size;
        EXPECT_EQ(buffer_untouched(), c.result != 0);
    }
    EXPECT_TRUE(log.contains(LOG_ERR, "calculate_transformation_table_value: optical axis (1.000000, 540.000000) "
                                      "length 540.000000"));
    EXPECT_TRUE(log.contains(LOG_ERR, "calculate_transformation_table_value: optical axis (2.000000, 2.000000) "
                                      "length 1.000000"));
    EXPECT_EQ(log.entries().size(), 3u);
}

TEST_F(TransformationTable, ModeTwoMargins) {
    struct Case {
        CoefficientSet automatic;
        int32_t alignment;
        int32_t axis_y;
        uint32_t height;
        std::array<int32_t, 4> margins; // top, bottom, left, right
    };
    // The first two cases differ only in height, which moves the top margin from 6 to 2 and the
    // right one from -14 to -13. Alignment is in Q16 here, so 16384 is 0.25 and 65536 is 1.0.
    const Case cases[] = {
        {{65536, 0, -500, 0}, 16384, 540, 1080, {6, 1, 0, -14}},          // top mapped to row -2
        {{65536, 0, -500, 0}, 16384, 540, 1088, {2, 1, 0, -13}},          // no extra rows but at 1080
        {{65536, 0, -11500, 0}, 0, 500, 1080, {0, -106, 0, -610}},        // top mapped to row 3
        {{65536, 0, -1500, 0}, 0, 500, 1080, {0, -5, 0, -54}},            // bottom mapped to row 1075
        {{65536, 0, -13000, 0}, 65536, 540, 1080, {0, -345, 1113, 1112}}, // left and right outside
        {{65536, 3000, -12000, 0}, 65536, 540, 1080, {0, -702, 0, 0}},    // right mapped below 0
    };
    for (const Case &c : cases) {
        // Each calculation leaves its corner limit behind; back at 1.0, a case gives the same
        // margins wherever it stands in the list.
        reset_corner_fit_factor();
        lens_state.mode = 2;
        set_coefficients(identity_coefficients, c.automatic);
        lens_state.alignment = c.alignment;
        lens_correction_init_table(1920, c.height);
        set_optical_axis(960, c.axis_y);
        EXPECT_EQ(calculate(), 0);
        EXPECT_EQ(margins, c.margins) << "C3 " << c.automatic.c3 << " height " << c.height;
    }
}

TEST_F(TransformationTable, ModeTwoWritesTheMarginsBeforeRefusing) {
    lens_state.mode = 2;
    set_optical_axis(1, 540);
    EXPECT_EQ(calculate(), -1);
    // The margins are worked out before the axis is refused, so a caller in mode 2 finds them
    // changed even though the call returned -1.
    EXPECT_EQ(margins, (std::array<int32_t, 4>{0, -43, 0, 1460}));
    EXPECT_TRUE(buffer_untouched());
}

TEST_F(TransformationTable, ModesOtherThanTwoIgnoreTheMargins) {
    for (int32_t mode : {0, 1}) {
        lens_state.mode = mode;
        make_buffer();
        // Null margins are accepted here because modes 0 and 1 do not write them; the call after
        // it passes real ones and finds them unchanged.
        EXPECT_EQ(lens_correction_calculate_transformation_table(words.data(), nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(calculate(), 0);
        EXPECT_EQ(margins[0], untouched_margin);
        EXPECT_EQ(margins[3], untouched_margin);
    }
}

TEST_F(TransformationTable, NullPointersAreRefusedBeforeAnythingIsWritten) {
    const char *message = "calculate_transformation_table_value: Received Null-pointer as input values";
    lens_state.mode = 2;
    make_buffer();
    EXPECT_EQ(
        lens_correction_calculate_transformation_table(nullptr, &margins[0], &margins[1], &margins[2], &margins[3]),
        -1);
    EXPECT_EQ(
        lens_correction_calculate_transformation_table(words.data(), &margins[0], &margins[1], nullptr, &margins[3]),
        -1);
    EXPECT_TRUE(buffer_untouched());
    // The first two margins were valid in the second call and still were not written: the check
    // comes before any result is stored.
    EXPECT_EQ(margins,
              (std::array<int32_t, 4>{untouched_margin, untouched_margin, untouched_margin, untouched_margin}));
    EXPECT_EQ(corner_fit_factor, 1.0);
    EXPECT_EQ(log.count(LOG_ERR, message), 2);
}

TEST_F(TransformationTable, WithoutTableSizeEveryModeRefusesAndWritesNothing) {
    for (int32_t mode : {0, 1, 2}) {
        lens_state.mode = mode;
        lens_correction_init_table(1920, 1080);
        // Made while the size is still 1920 x 1080, so that a stray table write would land in it
        // and show. calculate() would lay the buffer out for the empty size instead.
        make_buffer();
        lens_correction_init_table(0, 0);
        EXPECT_EQ(lens_correction_calculate_transformation_table(words.data(), &margins[0], &margins[1], &margins[2],
                                                                 &margins[3]),
                  -1);
        EXPECT_TRUE(buffer_untouched());
        // Unlike a refused axis, an empty size leaves the margins alone in mode 2 as well.
        EXPECT_EQ(margins[0], untouched_margin);
    }
    EXPECT_EQ(log.count(LOG_ERR, "calculate_transformation_table_value: optical axis (960.000000, 540.000000) "
                                 "length 0.000000"),
              3);
}

TEST_F(TransformationTable, InitTableRecordsSizeAndNormalisedRadius) {
    EXPECT_EQ(lens_correction_init_table(1920, 1080), 0);
    EXPECT_EQ(lens_state.table_width, 1920u);
    EXPECT_EQ(lens_state.table_height, 1080u);
    EXPECT_EQ(lens_state.norm_radius, 540 * 65536);
    // The radius is stored in the format in force when the call is made, so the bits are set
    // first. At F = 0 there is no room for a half: 1081 / 2 = 540.5 becomes 541 and 7 / 2 = 3.5
    // becomes 4.
    lens_state.math_frac_bits = 0;
    lens_correction_init_table(1081, 2000); // the smaller side, halved and rounded up at F = 0
    EXPECT_EQ(lens_state.norm_radius, 541);
    lens_correction_init_table(4000, 7);
    EXPECT_EQ(lens_state.norm_radius, 4);
    EXPECT_TRUE(log.entries().empty());
}

// A 16-bit word holds -2048 .. 2047 pixels at HWFracBits 4, too few for
// 3840 x 2160: the table fails, its words stay the hardware's (wrapped),
// whichever kernel ran, and one warning for the configuration names the
// first grid point that does not fit.
TEST_F(TransformationTable, FailsAndWarnsOnceWhenAPositionDoesNotFitItsWord) {
    // In 3840 x 2160 at HWFracBits 4, x = 2069 becomes 2069 * 16 = 33104, past 32767, and wraps to
    // -32432. With one bit fewer the range doubles to -4096 .. 4095 and the table fits.
    const struct {
        uint32_t width, height;
        int hw_frac_bits;
        const char *warning;
    } cases[] = {
        {1920, 1080, 4, nullptr},
        {3840, 2160, 3, nullptr},
        {3840, 2160, 4,
         "calculate_transformation_table_value: grid point (2112, 0) is mapped to (2069, 238), outside the positions "
         "a 16-bit table word holds with HWFracBits 4 (-2048 .. 2047 pixels): its words wrap"},
        {1920, 1080, 5,
         "calculate_transformation_table_value: grid point (1056, 0) is mapped to (1034, 119), outside the positions "
         "a 16-bit table word holds with HWFracBits 5 (-1024 .. 1023 pixels): its words wrap"},
    };
    for (const auto &c : cases) {
        // Cleared for each size but not for each kernel: later kernels run the same configuration,
        // so the log must still hold a single line, or none, after the last of them.
        log.clear();
        for (const TableKernel kernel : all_table_kernels) {
            if (table_kernel_unavailable_reason(kernel))
                continue;
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", HWFracBits " +
                         std::to_string(c.hw_frac_bits) + ", kernel " + table_kernel_name(kernel));
            reset_corner_fit_factor();
            lens_state.hw_frac_bits = c.hw_frac_bits;
            lens_correction_init_table(c.width, c.height);
            set_optical_axis(static_cast<int32_t>(c.width / 2), static_cast<int32_t>(c.height / 2));
            force_table_kernel(kernel);
            const int32_t result = calculate();
            // Released before the checks, since a failing ASSERT leaves the test and would keep
            // the kernel forced for later ones.
            force_table_kernel(std::nullopt);
            ASSERT_EQ(result, c.warning ? -1 : 0);
            std::vector<uint16_t> expected(words.size(), untouched);
            double limit = 1.0;
            const GeometryParameters p = camera_geometry_parameters();
            fill_table_point_by_point(expected.data(), layout, correction_model_for_mode(p), p.hw_frac_bits, limit);
            EXPECT_EQ(words, expected);
        }
        EXPECT_EQ(test::describe(log.entries()), c.warning ? "4 " + std::string(c.warning) + "\n" : "");
    }
}

// A pipeline computes its table at every frame: the warning comes once for
// a configuration and size, again when either changes.
TEST_F(TransformationTable, WrapWarningComesOncePerConfigurationAndSize) {
    const auto warnings = [this] {
        return log.count(LOG_WARNING, "calculate_transformation_table_value: grid point (2112, 0) is mapped to "
                                      "(2069, 238), outside the positions a 16-bit table word holds with HWFracBits 4 "
                                      "(-2048 .. 2047 pixels): its words wrap");
    };
    lens_state.hw_frac_bits = 4;
    lens_correction_init_table(3840, 2160);
    set_optical_axis(1920, 1080);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(calculate(), -1);
    EXPECT_EQ(warnings(), 1);
    // The smaller size fits and logs no such warning, yet running it in between makes the return
    // to 3840 x 2160 warn again.
    lens_correction_init_table(1920, 1080);
    EXPECT_EQ(calculate(), 0);
    lens_correction_init_table(3840, 2160);
    EXPECT_EQ(calculate(), -1);
    EXPECT_EQ(warnings(), 2) << "a new size, and back";
    lens_state.coefficients[2].value = 6555;
    EXPECT_EQ(calculate(), -1);
    int wraps = 0;
    // Counted by the common ending, because another coefficient may change the point and position
    // named in the text.
    for (const auto &entry : log.entries())
        wraps += entry.text.find("its words wrap") != std::string::npos ? 1 : 0;
    EXPECT_EQ(wraps, 3) << "another configuration: " << test::describe(log.entries());
}

// The grid runs to the first multiple of 32 at or past each edge; beyond
// 2^(31 - F) pixels its coordinates wrap in fixed point.
TEST_F(TransformationTable, InitTableWarnsWhenTheGridDoesNotFitInFixedPoint) {
    // Side 32736 is 1023 * 32 and ends the grid there; 32737 pushes it to 32768, one past the
    // largest Q16 pixel, 32767. 2147483616 is the largest multiple of 32 that int32_t holds.
    const struct {
        int frac_bits;
        uint32_t width, height;
        const char *warning;
    } cases[] = {
        {16, 1920, 1080, nullptr},
        {16, 32736, 100, nullptr}, // the grid ends at 32736
        {16, 32737, 100,
         "lens_correction_init_table: a 32737x100 table does not fit in fixed point with MathFracBits 16: "
         "positions beyond 32767 pixels wrap"},
        {16, 100, 40000,
         "lens_correction_init_table: a 100x40000 table does not fit in fixed point with MathFracBits 16: "
         "positions beyond 32767 pixels wrap"},
        {24, 1920, 1080,
         "lens_correction_init_table: a 1920x1080 table does not fit in fixed point with MathFracBits 24: "
         "positions beyond 127 pixels wrap"},
        {0, 2147483616u, 1, nullptr},
        {0, 4294967295u, 4294967295u,
         "lens_correction_init_table: a 4294967295x4294967295 table does not fit in fixed point with MathFracBits 0: "
         "positions beyond 2147483647 pixels wrap"},
    };
    for (const auto &c : cases) {
        log.clear();
        lens_state.math_frac_bits = c.frac_bits;
        // The warning does not refuse the size: the call returns 0 and records it all the same.
        EXPECT_EQ(lens_correction_init_table(c.width, c.height), 0);
        EXPECT_EQ(lens_state.table_width, c.width);
        if (c.warning)
            EXPECT_EQ(log.entries(), (std::vector<test::LogEntry>{{LOG_WARNING, c.warning}})) << c.width;
        else
            EXPECT_TRUE(log.entries().empty()) << c.width << " " << test::describe(log.entries());
    }
}

} // namespace
} // namespace lc
